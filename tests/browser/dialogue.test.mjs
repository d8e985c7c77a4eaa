// Walks the guidance dialogue in a real browser, as a user would: the shell
// page with its frame "contexte", the pages of the ten programs served by
// quillow-server, their VBScript buttons run by the site's runtime, the
// toolbar's "Start again" and "Next", the pictures and the static method page.
//
// Started by run-browser-test, which starts the server and sets:
//   QUILLOW_BASE_URL      the server's address, e.g. http://127.0.0.1:40123/
//   QUILLOW_SCREENSHOTS   the folder for the screenshots of the walk
//   QUILLOW_CHROMIUM      the browser (default /usr/bin/chromium)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const baseUrl = process.env.QUILLOW_BASE_URL;
const screenshots = process.env.QUILLOW_SCREENSHOTS ||
    fs.mkdtempSync(path.join(os.tmpdir(), 'quillow-screenshots-'));
const browserPath = process.env.QUILLOW_CHROMIUM || '/usr/bin/chromium';

let context;
let profileFolder;

before(async () => {
  assert.ok(baseUrl, 'QUILLOW_BASE_URL names the running server');
  fs.mkdirSync(screenshots, { recursive: true });
  profileFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillow-chromium-'));
  context = await chromium.launchPersistentContext(profileFolder, {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1024, height: 900 },
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  context.setDefaultTimeout(20000);
});

after(async () => {
  if (context) await context.close();
  if (profileFolder) fs.rmSync(profileFolder, { recursive: true, force: true });
});

// --- The shell and its frame ------------------------------------------------

// Opens the shell page in a new tab and returns { page, frame, problems }.
// problems collects what must not happen anywhere in the walk: script errors,
// VBScript statements the runtime could not run, failed requests.
async function openShell() {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.text().startsWith('VBScript')) problems.push(`console: ${message.text()}`);
  });
  page.on('requestfailed', (request) =>
    problems.push(`request failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      problems.push(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
  // "load" of the shell waits for the frame's first page as well.
  await page.goto(new URL('/', baseUrl).href, { waitUntil: 'load' });
  // Counts the frame's loads, after the runtime has handled each: its own
  // listener was added first, when the shell's deferred script ran.
  await page.evaluate(() => {
    window.quillowFrameLoads = 0;
    document.getElementById('contexte').addEventListener('load', () => {
      window.quillowFrameLoads += 1;
    });
  });
  const frame = page.frame({ name: 'contexte' });
  assert.ok(frame, 'the shell holds the frame "contexte"');
  return { page, frame, problems };
}

// Runs action, which makes the frame show another page (a submitted form, a
// link, a button routine, history.back), and waits until that page has loaded
// and the runtime has started it; loads is 2 when the answer's own script
// moves the frame on once more. Then checks the address the frame shows.
async function navigate(page, frame, action, expectedPath, loads = 1) {
  const before = await page.evaluate(() => window.quillowFrameLoads);
  await action();
  await page.waitForFunction((n) => window.quillowFrameLoads >= n, before + loads);
  await frame.waitForLoadState('load');
  if (expectedPath) {
    assert.equal(new URL(frame.url()).pathname, expectedPath, 'the page the frame shows');
  }
}

// The page's text as the user sees it.
async function visibleText(frame) {
  return frame.locator('body').innerText();
}

// Every button of the page, as "name=value" with the value exactly as written.
async function buttons(frame) {
  return frame.$$eval('input[type="button" i], input[type="submit" i], input[type="reset" i]',
      (inputs) => inputs.map((input) => `${input.getAttribute('name') ?? ''}=${input.value}`));
}

// The values of the radio buttons of one name, in page order.
async function radioValues(frame, name) {
  return frame.$$eval(`input[type="radio" i][name="${name}"]`,
      (inputs) => inputs.map((input) => input.value));
}

// Every picture of the page, with whether the browser could draw it.
async function pictures(frame) {
  return frame.$$eval('img', (images) => images.map((image) => ({
    src: image.getAttribute('src'),
    loaded: image.complete && image.naturalWidth > 0,
  })));
}

async function assertPicturesLoad(frame, count) {
  const shown = await pictures(frame);
  assert.equal(shown.length, count, `pictures on the page: ${JSON.stringify(shown)}`);
  for (const picture of shown) assert.ok(picture.loaded, `picture drawn: ${picture.src}`);
}

async function nextEnabled(page) {
  return page.locator('#nextStep').isEnabled();
}

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(screenshots, `${name}.png`) });
}

// A step of the walk: a subtest that, once a step has failed, skips the rest
// (they would only fail for the same reason) and leaves a screenshot behind.
function walkSteps(t, page) {
  let broken = false;
  return async (name, body) => {
    if (broken) return t.test(name, { skip: 'an earlier step failed' }, () => {});
    return t.test(name, async () => {
      try {
        await body();
      } catch (error) {
        broken = true;
        await screenshot(page, `failed-${name.replace(/[^a-z0-9]+/gi, '-')}`).catch(() => {});
        throw error;
      }
    });
  };
}

// --- The walk ------------------------------------------------------------------

test('a user walks the dialogue from the methods to the end of a process', async (t) => {
  const { page, frame, problems } = await openShell();
  const step = walkSteps(t, page);
  const contextPage = '/cgi-win/entryStep.exe';

  await step('the method list shows every method, accents intact', async () => {
    assert.equal(new URL(frame.url()).pathname, '/cgi-win/wayPick.exe');
    const text = await visibleText(frame);
    assert.match(text, /Please choose one or more of the following method\(s\) :/);
    for (const name of ['Goal-driven élicitation', 'Scenario writing', 'Use case writing',
      'Requirements validation', 'Quick café review']) {
      assert.ok(text.includes(name), `method listed: ${name}`);
    }
    assert.deepEqual(await buttons(frame),
        ['=Submit your choice(s)', '=Cancel your choice(s)']);
    assert.equal(await nextEnabled(page), false, 'no "Next" on the method list');
    await screenshot(page, 'method-list');
  });

  await step('two methods lead to their situations and intentions', async () => {
    await frame.check('input[name="methods"][value="1"]');
    await frame.check('input[name="methods"][value="2"]');
    await navigate(page, frame, () => frame.click('input[type="submit"]'),
        '/cgi-win/goalPick.exe');
    const situations = await frame.$$eval('select[name="sitList"] option',
        (options) => options.map((option) => option.text));
    // A situation that both methods address is offered once.
    assert.equal(situations.filter((s) => s === 'Stakeholders identified, goals unknown').length, 1);
    assert.ok(situations.includes('Scenario written in prose'), 'a situation of method 2');
    assert.ok(situations.includes("Stakeholders' goals elicited, not yet structured"));
    const text = await visibleText(frame);
    assert.match(text, /Select your Situation\(s\)/);
    assert.match(text, /Select your Intention\(s\)/);
    assert.equal(await frame.inputValue('input[name="ChaineMeth"]'), ';1;2;');
    await screenshot(page, 'situations-intentions');
  });

  await step('"And" lists the matching contexts of both methods', async () => {
    await frame.selectOption('select[name="sitList"]', 'Stakeholders identified, goals unknown');
    await frame.selectOption('select[name="goalPick"]', 'Discover goals');
    await frame.check('input[name="OR_AND"][value="And"]');
    await navigate(page, frame, () => frame.click('input[type="submit"]'),
        '/cgi-win/matchPick.exe');
    assert.match(await visibleText(frame), /Please choose one of the following context\(s\):/);
    // Context 111 belongs to both methods, so it is offered twice.
    assert.deepEqual(await radioValues(frame, 'EntryStep'), ['110', '111', '113', '111']);
    await screenshot(page, 'matching-contexts');
  });

  await step('an executable context shows its action', async () => {
    await frame.check('input[name="EntryStep"][value="111"] >> nth=0');
    await navigate(page, frame, () => frame.click('input[type="submit"]'), contextPage);
    const text = await visibleText(frame);
    assert.match(text, /Name\s*: Interview the stakeholders/);
    assert.match(text, /Type\s*: Executable/);
    assert.match(text, /You have to perform the following action :/);
    assert.match(text, /Examples/);
    assert.deepEqual(await buttons(frame), ['cmdDescGraph=Global View on Your Action ']);
    assert.equal(await nextEnabled(page), true, '"Next" runs the page\'s own routine');
    await screenshot(page, 'executable-context');
  });

  await step('its examples show their pictures, and the back button returns', async () => {
    await navigate(page, frame, () => frame.click('a >> text=Examples'),
        '/cgi-win/sampleStep.exe');
    assert.equal(new URL(frame.url()).search, '?111');
    const text = await visibleText(frame);
    assert.match(text, /Textual Description\s*:/);
    assert.ok(text.includes('Interview of the café owner'), 'the example\'s description');
    // The description's own markup is rendered, not shown as text.
    assert.equal(await frame.locator('b', { hasText: 'before' }).count(), 1);
    await assertPicturesLoad(frame, 1);
    assert.deepEqual(await buttons(frame), ['cmdBack=Go Back To The Previews Page ']);
    await screenshot(page, 'examples');
    await navigate(page, frame, () => frame.click('input[name="cmdBack"]'), contextPage);
    assert.match(await visibleText(frame), /Interview the stakeholders/);
  });

  await step('"Global View on Your Action" shows its picture, and goes back', async () => {
    await navigate(page, frame, () => frame.click('input[name="cmdDescGraph"]'),
        '/cgi-win/actStep.exe');
    assert.match(await visibleText(frame), /Global View On Your Action/);
    await assertPicturesLoad(frame, 1);
    assert.deepEqual(await buttons(frame), ['cmdBack=Go Back to the Previous Page ']);
    await screenshot(page, 'action-global-view');
    await navigate(page, frame, () => frame.click('input[name="cmdBack"]'), contextPage);
    assert.match(await visibleText(frame), /Type\s*: Executable/);
  });

  await step('"Next" on an alternative lists the steps after its choice', async () => {
    await navigate(page, frame, () => page.click('#nextStep'), '/cgi-win/actStep.exe');
    const text = await visibleText(frame);
    assert.match(text, /You have just executed the component\s+Select a goal discovery strategy\s+of the plan\s+Elicit the goals of the system/);
    assert.match(text, /Now let's see the following next possible step\(s\) :/);
    assert.deepEqual(await radioValues(frame, 'NextStep'), ['114', '115']);
    assert.ok(text.includes('The goals are many and loosely related'), 'the argument of 114');
    assert.equal(await nextEnabled(page), false, 'no "Next" on a list of next steps');
    await screenshot(page, 'next-steps');
    await frame.check('input[name="NextStep"][value="114"]');
    await navigate(page, frame, () => frame.click('input[type="submit"]'),
        '/cgi-win/followStep.exe');
    assert.match(await visibleText(frame), /Name\s*: Structure the goals in an AND\/OR graph/);
  });

  await step('a single next step is offered alone', async () => {
    await navigate(page, frame, () => page.click('#nextStep'), '/cgi-win/actStep.exe');
    assert.deepEqual(await radioValues(frame, 'NextStep'), ['115']);
    assert.match(await visibleText(frame), /Refine the goals into operational goals/);
    await frame.check('input[name="NextStep"][value="115"]');
    await navigate(page, frame, () => frame.click('input[type="submit"]'),
        '/cgi-win/followStep.exe');
    assert.match(await visibleText(frame), /Name\s*: Refine the goals into operational goals/);
  });

  await step('a "Flow" step shows its page at once', async () => {
    // 115 closes the phase 101: its single next step is the phase itself.
    await navigate(page, frame, () => page.click('#nextStep'), '/cgi-win/actStep.exe');
    let text = await visibleText(frame);
    assert.match(text, /Name\s*: Elicit the goals of the system/);
    assert.match(text, /Type\s*: Plan/);
    // The phases follow one another the same way, up to the last one.
    for (const phase of ['Write scenarios for the operational goals', 'Specify the use cases',
      'Validate the requirements with the stakeholders']) {
      await navigate(page, frame, () => page.click('#nextStep'), '/cgi-win/schemeStep.exe');
      text = await visibleText(frame);
      assert.match(text, new RegExp(`Name\\s*: ${phase}`));
    }
  });

  await step('a plan offers its components, the starting one first', async () => {
    const text = await visibleText(frame);
    assert.match(text, /Guideline :/);
    assert.ok(text.includes('Prepare a naïve-reader walkthrough'), 'accented component name');
    assert.deepEqual(await radioValues(frame, 'Components'), ['140', '141', '144']);
    assert.deepEqual(await buttons(frame), [
      'cmdGlobalV=Global View On The Plan ',
      'cmdExecute=Execute Selected Component ',
    ]);
    await screenshot(page, 'plan-context');
  });

  await step('"Global View On The Plan" shows its picture, and goes back', async () => {
    await navigate(page, frame, () => frame.click('input[name="cmdGlobalV"]'),
        '/cgi-win/schemeStep.exe');
    assert.match(await visibleText(frame), /Global View On Your Plan/);
    await assertPicturesLoad(frame, 1);
    assert.deepEqual(await radioValues(frame, 'Components'), ['140', '141', '144']);
    assert.deepEqual(await buttons(frame), [
      'cmdBack=Go Back To The Previews Page ',
      'cmdExecute=Execute Selected Component ',
    ]);
    await screenshot(page, 'plan-global-view');
    await navigate(page, frame, () => frame.click('input[name="cmdBack"]'));
    assert.match(await visibleText(frame), /Name\s*: Validate the requirements with the stakeholders/);
  });

  await step('"Execute Selected Component" shows a choice', async () => {
    await frame.check('input[name="Components"][value="141"]');
    await navigate(page, frame, () => frame.click('input[name="cmdExecute"]'),
        '/cgi-win/schemeStep.exe');
    const text = await visibleText(frame);
    assert.match(text, /Name\s*: Choose a validation technique/);
    assert.match(text, /Type\s*: Choice/);
    assert.deepEqual(await radioValues(frame, 'Alternatives'), ['142', '143']);
    assert.deepEqual(await buttons(frame), [
      'cmdHowTo=Get Help On How to Make Your Choice ',
      'cmdExecute=Execute Selected Alternative ',
    ]);
    await screenshot(page, 'choice-context');
  });

  await step('"Get Help On How to Make Your Choice" argues each alternative', async () => {
    await navigate(page, frame, () => frame.click('input[name="cmdHowTo"]'),
        '/cgi-win/forkStep.exe');
    const text = await visibleText(frame);
    assert.match(text, /Help On How To Make Your Choice/);
    assert.equal((text.match(/Argument for this alternative :/g) || []).length, 2);
    await assertPicturesLoad(frame, 1);
    assert.deepEqual(await radioValues(frame, 'Alternatives'), ['142', '143']);
    assert.deepEqual(await buttons(frame), [
      'cmdBack=Go Back to the Previous Page ',
      'cmdExecute=Execute Selected Alternative ',
    ]);
    await screenshot(page, 'choice-help');
    await navigate(page, frame, () => frame.click('input[name="cmdBack"]'));
    assert.match(await visibleText(frame), /Name\s*: Choose a validation technique/);
  });

  await step('"Execute Selected Alternative" shows the alternative', async () => {
    await frame.check('input[name="Alternatives"][value="143"]');
    await navigate(page, frame, () => frame.click('input[name="cmdExecute"]'),
        '/cgi-win/forkStep.exe');
    assert.match(await visibleText(frame), /Name\s*: Build a throw-away prototype/);
    assert.deepEqual(await buttons(frame), ['cmdDescGraph=Global View on Your Action ']);
  });

  await step('the last step of the process sends the frame back to the methods', async () => {
    await navigate(page, frame, () => page.click('#nextStep'), '/cgi-win/actStep.exe');
    assert.deepEqual(await radioValues(frame, 'NextStep'), ['144']);
    await frame.check('input[name="NextStep"][value="144"]');
    await navigate(page, frame, () => frame.click('input[type="submit"]'),
        '/cgi-win/followStep.exe');
    assert.match(await visibleText(frame), /Name\s*: Record the open issues/);
    // 144 has no next step: the answer's script moves the frame to wayPick.
    await navigate(page, frame, () => page.click('#nextStep'), '/cgi-win/wayPick.exe', 2);
    assert.match(await visibleText(frame), /Please choose one or more of the following method\(s\)/);
    assert.equal(await nextEnabled(page), false);
  });

  await step('nothing went wrong along the way', async () => {
    assert.deepEqual(problems, []);
  });
  await page.close();
});

// --- Short checks on their own -------------------------------------------------

test('"Or" offers situation matches before intention matches', async () => {
  const { page, frame, problems } = await openShell();
  await frame.check('input[name="methods"][value="1"]');
  await navigate(page, frame, () => frame.click('input[type="submit"]'), '/cgi-win/goalPick.exe');
  await frame.selectOption('select[name="sitList"]', 'Stakeholders identified, goals unknown');
  await frame.selectOption('select[name="goalPick"]', 'Structure goals');
  assert.equal(await frame.isChecked('input[name="OR_AND"][value="Or"]'), true, '"Or" is preset');
  await navigate(page, frame, () => frame.click('input[type="submit"]'), '/cgi-win/matchPick.exe');
  assert.match(await visibleText(frame), /Please choose one of the following context\(s\) :/);
  assert.deepEqual(await radioValues(frame, 'EntryStep'), ['101', '110', '111', '113', '114']);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the static method opens its own page', async () => {
  const { page, frame, problems } = await openShell();
  await frame.check('input[name="methods"][value="10000"]');
  // goalPick's answer is a script that moves the frame on.
  await navigate(page, frame, () => frame.click('input[type="submit"]'),
      '/VoraProjWeb/methVora.htm', 2);
  await screenshot(page, 'static-method');
  assert.equal(await frame.locator('h1').innerText(), 'Quick café review');
  assert.deepEqual(problems, []);
  await page.close();
});

test('"Start again" brings back the method list from anywhere', async () => {
  const { page, frame, problems } = await openShell();
  await navigate(page, frame, () => frame.goto(new URL('/cgi-win/sampleStep.exe?110', baseUrl).href),
      '/cgi-win/sampleStep.exe');
  assert.match(await visibleText(frame), /No example for this guideline/);
  await navigate(page, frame, () => page.click('#startAgain'), '/cgi-win/wayPick.exe');
  assert.match(await visibleText(frame), /Please choose one or more of the following method\(s\)/);
  assert.deepEqual(problems, []);
  await page.close();
});
