// Runs the VBScript of the guidance pages in a current browser.
//
// The guidance programs write their button routines in VBScript, which no
// current browser runs. The shell page loads this file; each time the frame
// "contexte" shows a page, the runtime reads the page's VBScript blocks and
// does what the routines say, using only the few statements the pages write:
//
//   Sub cmdHowTo_OnClick()                        a routine, bound as the click
//    document.MyForm.HidVar.Value = "HowTo"        handler of the control named
//    document.MyForm.submit                        cmdHowTo in the page
//   End Sub
//   history.back                                  step back in the frame
//   location.href = "/cgi-win/wayPick.exe"        outside any Sub: runs when
//                                                 the page loads, in the frame
//
// VBScript is case-insensitive, so names and keywords are matched without
// case. A statement the runtime does not know is reported on the console and
// skipped; it never stops the page. The page's own text is never changed.
//
// The shell's "Next" button runs the page's cmdNext_OnClick routine: the
// pages define it but write no control for it.
(function (global) {
  'use strict';

  // --- Reading the script blocks -------------------------------------------

  // The texts of the page's <script language="VBScript"> blocks, in page order.
  // A block counts as VBScript by its language attribute or its type.
  function findScriptBlocks(doc) {
    const texts = [];
    for (const script of doc.getElementsByTagName('script')) {
      const language = (script.getAttribute('language') || '').trim().toLowerCase();
      const type = (script.getAttribute('type') || '').trim().toLowerCase();
      if (language === 'vbscript' || type === 'text/vbscript') texts.push(script.text);
    }
    return texts;
  }

  // A VBScript string literal: "..." with "" standing for one quote.
  const STRING = '"((?:[^"]|"")*)"';
  function unquote(literal) {
    return literal.replace(/""/g, '"');
  }

  const SUB_START = /^sub\s+([a-z_][a-z0-9_]*)\s*(\(\s*\))?$/i;
  const SUB_END = /^end\s+sub$/i;

  // Turns one statement line into an action, or { kind: 'unknown' }.
  function parseStatement(line) {
    let m = line.match(
        new RegExp('^document\\.(\\w+)\\.(\\w+)\\.value\\s*=\\s*' + STRING + '$', 'i'));
    if (m) return { kind: 'setField', form: m[1], field: m[2], value: unquote(m[3]), line };
    m = line.match(/^document\.(\w+)\.submit(\s*\(\s*\))?$/i);
    if (m) return { kind: 'submit', form: m[1], line };
    if (/^(window\.)?history\.back(\s*\(\s*\))?$/i.test(line)) return { kind: 'back', line };
    m = line.match(new RegExp('^(?:window\\.)?location\\.href\\s*=\\s*' + STRING + '$', 'i'));
    if (m) return { kind: 'navigate', address: unquote(m[1]), line };
    return { kind: 'unknown', line };
  }

  // Splits the script text into routines and the statements outside any Sub.
  // Returns { routines: Map(lower-case name -> { name, statements }),
  //           topLevel: [statements] }.
  function parseScript(text) {
    const routines = new Map();
    const topLevel = [];
    let current = null;
    for (let raw of text.split(/\r\n|\r|\n/)) {
      // The "<!--" and "-->" lines hide the script from browsers that do not
      // know the tag; they are no statements.
      let line = raw.trim().replace(/^<!--/, '').replace(/-->$/, '').trim();
      if (line === '' || line.startsWith("'") || /^rem(\s|$)/i.test(line)) continue;
      let m = line.match(SUB_START);
      if (m) {
        current = { name: m[1], statements: [] };
        routines.set(m[1].toLowerCase(), current);
        continue;
      }
      if (SUB_END.test(line)) {
        current = null;
        continue;
      }
      (current ? current.statements : topLevel).push(parseStatement(line));
    }
    return { routines, topLevel };
  }

  // --- Running statements in the frame -------------------------------------

  // The first element of the page whose name or id is `name`, without case.
  function findNamed(doc, name) {
    const wanted = name.toLowerCase();
    for (const element of doc.querySelectorAll('[name], [id]')) {
      for (const attribute of ['name', 'id']) {
        if ((element.getAttribute(attribute) || '').toLowerCase() === wanted) return element;
      }
    }
    return null;
  }

  function findForm(doc, name) {
    const element = findNamed(doc, name);
    return element && element.tagName && element.tagName.toLowerCase() === 'form' ? element : null;
  }

  function findField(form, name) {
    const wanted = name.toLowerCase();
    for (const element of form.elements) {
      if ((element.getAttribute('name') || '').toLowerCase() === wanted) return element;
    }
    return null;
  }

  function warn(message, statement) {
    global.console.warn('VBScript: ' + message + ': ' + statement.line);
  }

  // Runs one statement for the page in `win` (the frame's window).
  function runStatement(statement, win) {
    const doc = win.document;
    switch (statement.kind) {
      case 'setField': {
        const form = findForm(doc, statement.form);
        const field = form && findField(form, statement.field);
        if (!field) return warn('no such field', statement);
        field.value = statement.value;
        return;
      }
      case 'submit': {
        const form = findForm(doc, statement.form);
        if (!form) return warn('no such form', statement);
        // The form's own submit, even if a control of the form is named "submit".
        win.HTMLFormElement.prototype.submit.call(form);
        return;
      }
      case 'back':
        win.history.back();
        return;
      case 'navigate':
        // The page's own script ran inside the frame, so the frame moves.
        win.location.href = statement.address;
        return;
      default:
        warn('statement not supported', statement);
    }
  }

  function runStatements(statements, win) {
    for (const statement of statements) {
      try {
        runStatement(statement, win);
      } catch (error) {
        global.console.warn('VBScript: ' + statement.line + ': ' + error);
      }
    }
  }

  // Reads the VBScript of the page in `win`, binds each <control>_On<event>
  // routine to its control and runs the statements outside any Sub. Returns
  // the parsed script so that the shell can call a routine by name.
  function startPage(win) {
    const doc = win.document;
    const script = parseScript(findScriptBlocks(doc).join('\n'));
    for (const routine of script.routines.values()) {
      const m = routine.name.match(/^(.+)_on([a-z]+)$/i);
      if (!m) continue;
      const control = findNamed(doc, m[1]);
      if (!control) continue;  // cmdNext and others have no control on the page
      control.addEventListener(m[2].toLowerCase(), (event) => {
        // The pages leave their Examples link open, so the buttons after it
        // sit inside the link. A click on such a button runs its routine
        // only; it must not follow the link as well.
        if (event && control.closest && control.closest('a[href]')) event.preventDefault();
        runStatements(routine.statements, win);
      });
    }
    runStatements(script.topLevel, win);
    return script;
  }

  function runRoutine(script, name, win) {
    const routine = script && script.routines.get(name.toLowerCase());
    if (!routine) return false;
    runStatements(routine.statements, win);
    return true;
  }

  // --- The shell page --------------------------------------------------------

  const START_ADDRESS = '/cgi-win/wayPick.exe';
  const NEXT_ROUTINE = 'cmdNext_OnClick';

  // Wires the frame and the toolbar of the shell page.
  function installShell(doc) {
    const frame = doc.getElementById('contexte');
    const startAgain = doc.getElementById('startAgain');
    const next = doc.getElementById('nextStep');
    const started = new WeakMap();  // frame document -> its parsed script
    let current = null;             // { win, script } of the page in the frame

    function showNextState() {
      next.disabled = !(current && current.script.routines.has(NEXT_ROUTINE.toLowerCase()));
    }

    function onFrameLoad() {
      current = null;
      let win = null;
      try {
        win = frame.contentWindow;
        if (!win.document || win.location.href === 'about:blank') win = null;
      } catch (error) {
        win = null;  // a page of another site: nothing to run
      }
      if (win) {
        let script = started.get(win.document);
        if (!script) {
          script = startPage(win);
          started.set(win.document, script);
          // A page restored from the back-forward cache keeps its handlers
          // but fires no load event on the frame.
          win.addEventListener('pageshow', (event) => {
            if (event.persisted) onFrameLoad();
          });
        }
        current = { win, script };
      }
      showNextState();
    }

    frame.addEventListener('load', onFrameLoad);
    startAgain.addEventListener('click', () => {
      try {
        frame.contentWindow.location.href = START_ADDRESS;
      } catch (error) {
        frame.src = START_ADDRESS;
      }
    });
    next.addEventListener('click', () => {
      if (current) runRoutine(current.script, NEXT_ROUTINE, current.win);
    });
    // The frame may have loaded before this script ran.
    try {
      if (frame.contentDocument && frame.contentDocument.readyState === 'complete') onFrameLoad();
    } catch (error) {
      // another site's page: leave "Next" disabled
    }
    showNextState();
  }

  const api = { findScriptBlocks, parseScript, parseStatement, startPage, runRoutine, installShell };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (global.document && global.document.getElementById && global.document.getElementById('contexte')) {
    installShell(global.document);
  }
})(typeof window !== 'undefined' ? window : globalThis);
