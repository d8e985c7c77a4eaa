// Tests of the browser's VBScript runtime on a small stand-in document: the
// script lines are those the guidance pages write, CR LF line ends included.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const runtime = require('../docroot/vbscript-runtime.js');

// A stand-in element: attributes, listeners, and a click that fires them.
// `insideLink` stands for a control that the page's open Examples link holds.
function element(tagName, attributes = {}, insideLink = false) {
  const listeners = {};
  return {
    tagName: tagName.toUpperCase(),
    getAttribute: (name) => (name in attributes ? attributes[name] : null),
    closest: (selector) => (insideLink && selector.startsWith('a') ? {} : null),
    addEventListener: (type, fn) => (listeners[type] = listeners[type] || []).push(fn),
    click() {
      const event = { defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
      for (const fn of listeners.click || []) fn(event);
      return event;
    },
  };
}

// A stand-in frame window holding one page: its script blocks (each with its
// attributes), one form MyForm with the given fields, and the given buttons.
function frameWindow({ scripts = [], fields = [], buttons = [], form = true, insideLink = false }) {
  const formFields = fields.map((name) => Object.assign(element('input', { name }), { value: '' }));
  const myForm = Object.assign(element('form', { name: 'MyForm' }), { elements: formFields });
  const named = [...(form ? [myForm] : []), ...formFields, ...buttons.map((n) => element('input', { name: n }, insideLink))];
  const scriptElements = scripts.map(({ attributes, text }) =>
    Object.assign(element('script', attributes), { text }));
  const win = {
    navigatedTo: null,
    backs: 0,
    submitted: [],
    history: { back: () => (win.backs += 1) },
    location: {
      set href(address) {
        win.navigatedTo = address;
      },
    },
    HTMLFormElement: { prototype: { submit() { win.submitted.push(this); } } },
    document: {
      getElementsByTagName: (tag) => (tag === 'script' ? scriptElements : []),
      querySelectorAll: () => named,
    },
  };
  win.field = (name) => formFields.find((f) => f.getAttribute('name') === name);
  win.button = (name) => named.find((e) => e.getAttribute('name') === name);
  win.form = myForm;
  return win;
}

const VBSCRIPT = { language: 'VBScript' };
const lines = (...all) => all.join('\r\n');

// The script block of the page of an executable context.
const EXECUTABLE_PAGE = lines(
    '<!--',
    'Sub cmdNext_OnClick()',
    'document.MyForm.HidVar.Value ="Next" ',
    ' document.MyForm.submit',
    'End Sub',
    'Sub cmdDescGraph_OnClick()',
    'document.MyForm.HidVar.Value ="GlobalV" ',
    ' document.MyForm.submit',
    'End Sub',
    '-->');

// The script block of the global view of a plan: back routine and execute.
const PLAN_VIEW_PAGE = lines(
    '<!--',
    'Sub cmdBack_OnClick()',
    'history.back',
    'End Sub',
    'Sub cmdExecute_OnClick()',
    ' document.MyForm.HidVar.Value = "Execute"',
    ' document.MyForm.submit',
    'End Sub',
    '-->');

test('every script line of the pages is understood', () => {
  const cases = [
    { label: 'executable page', text: EXECUTABLE_PAGE, routines: ['cmdnext_onclick', 'cmddescgraph_onclick'] },
    { label: 'plan global view', text: PLAN_VIEW_PAGE, routines: ['cmdback_onclick', 'cmdexecute_onclick'] },
    {
      label: 'static method redirect',
      text: lines('<!--', 'location.href = "/VoraProjWeb/methVora.htm"', '-->'),
      routines: [],
      topLevel: ['navigate'],
    },
    {
      label: 'redirect to the method list',
      text: lines('<!--', 'location.href = "/cgi-win/wayPick.exe"', '-->'),
      routines: [],
      topLevel: ['navigate'],
    },
  ];
  for (const c of cases) {
    const script = runtime.parseScript(c.text);
    assert.deepStrictEqual([...script.routines.keys()], c.routines, c.label);
    assert.deepStrictEqual(script.topLevel.map((s) => s.kind), c.topLevel || [], c.label);
    for (const routine of script.routines.values()) {
      for (const statement of routine.statements) {
        assert.notStrictEqual(statement.kind, 'unknown', c.label + ': ' + statement.line);
      }
    }
  }
});

test('the word is set in both spellings of the pages', () => {
  const cases = [
    { line: 'document.MyForm.HidVar.Value ="Next" ', value: 'Next' },
    { line: ' document.MyForm.HidVar.Value = "HowTo"', value: 'HowTo' },
    { line: 'DOCUMENT.myform.hidvar.VALUE="Say ""hi"""', value: 'Say "hi"' },
  ];
  for (const c of cases) {
    const statement = runtime.parseStatement(c.line.trim());
    assert.strictEqual(statement.kind, 'setField', c.line);
    assert.strictEqual(statement.value, c.value, c.line);
  }
});

test('a button routine sets the word and submits the form', () => {
  const win = frameWindow({
    scripts: [{ attributes: VBSCRIPT, text: EXECUTABLE_PAGE }],
    fields: ['HidVar', 'HidCxt'],
    buttons: ['cmdDescGraph'],
  });
  const script = runtime.startPage(win);
  assert.strictEqual(win.submitted.length, 0, 'nothing runs before a click');
  win.button('cmdDescGraph').click();
  assert.strictEqual(win.field('HidVar').value, 'GlobalV');
  assert.deepStrictEqual(win.submitted, [win.form]);

  // cmdNext has no control on the page; the shell runs it by name.
  assert.ok(runtime.runRoutine(script, 'cmdNext_OnClick', win));
  assert.strictEqual(win.field('HidVar').value, 'Next');
  assert.strictEqual(win.submitted.length, 2);
});

test('a button inside the open Examples link runs its routine, not the link', () => {
  const cases = [
    { label: 'inside the link', insideLink: true, prevented: true },
    { label: 'outside any link', insideLink: false, prevented: false },
  ];
  for (const c of cases) {
    const win = frameWindow({
      scripts: [{ attributes: VBSCRIPT, text: EXECUTABLE_PAGE }],
      fields: ['HidVar', 'HidCxt'],
      buttons: ['cmdDescGraph'],
      insideLink: c.insideLink,
    });
    runtime.startPage(win);
    const event = win.button('cmdDescGraph').click();
    assert.strictEqual(event.defaultPrevented, c.prevented, c.label);
    assert.strictEqual(win.submitted.length, 1, c.label);
  }
});

test('the back routine steps back in the frame', () => {
  const win = frameWindow({
    scripts: [{ attributes: { language: 'vbscript' }, text: PLAN_VIEW_PAGE }],
    fields: ['HidVar', 'HidCxt'],
    buttons: ['cmdBack'],
  });
  runtime.startPage(win);
  win.button('cmdBack').click();
  assert.strictEqual(win.backs, 1);
  assert.strictEqual(win.submitted.length, 0);
});

test('a script outside any routine runs when the page loads and moves the frame', () => {
  const win = frameWindow({
    scripts: [{ attributes: VBSCRIPT, text: lines('<!--', 'location.href = "/cgi-win/wayPick.exe"', '-->') }],
    form: false,
  });
  const script = runtime.startPage(win);
  assert.strictEqual(win.navigatedTo, '/cgi-win/wayPick.exe');
  assert.strictEqual(runtime.runRoutine(script, 'cmdNext_OnClick', win), false);
});

test('pages without VBScript and unknown statements do no harm', (t) => {
  const warnings = [];
  t.mock.method(console, 'warn', (message) => warnings.push(message));

  const plain = frameWindow({ scripts: [{ attributes: {}, text: 'location.href = "/x"' }] });
  const script = runtime.startPage(plain);
  assert.strictEqual(script.routines.size, 0, 'a JavaScript block is not VBScript');
  assert.strictEqual(plain.navigatedTo, null);

  const odd = frameWindow({
    scripts: [{
      attributes: VBSCRIPT,
      text: lines('Sub cmdGo_OnClick()', 'MsgBox "hello"', 'document.MyForm.Missing.Value = "x"',
                  ' document.MyForm.submit', 'End Sub'),
    }],
    buttons: ['cmdGo'],
  });
  runtime.startPage(odd);
  odd.button('cmdGo').click();
  assert.strictEqual(warnings.length, 2, warnings.join('\n'));
  assert.strictEqual(odd.submitted.length, 1, 'the statements after an unknown one still run');
});
