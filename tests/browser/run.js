#!/usr/bin/env node
// Browser tests of the demo site: the site is laid out by `webmuno serve --config-only`,
// served by lighttpd on a free loopback port and driven in Debian's chromium through
// playwright-core. They test what only a browser does with the pages: the forms that
// re-post themselves from a drop-down, the confirmations and help alerts, the hand-over
// pages of Ludus and Lectio that submit themselves after their delay, and the Windows-1252
// pages showing their Danish letters.
//
//   node tests/browser/run.js --tool build/webmuno --cgi build/web_muno.cgi [--keep] [--only TEXT]
//
// --only runs the cases whose name holds TEXT.
//
// Screenshots of the start page and of the order page with an order are written to
// tests/browser/artifacts/.
'use strict';
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  console.error('playwright-core is not installed: run scripts/setup.sh (npm ci in tests/browser)');
  process.exit(1);
}

const SCRIPT = '/cgi-bin/web_muno.cgi';
const ARTIFACTS = path.join(__dirname, 'artifacts');
// The browser talks to this machine only: every host name resolves to nothing (the site is
// addressed as 127.0.0.1), so its own background services cannot reach out either.
const CHROMIUM_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];

function parseArgs() {
  const args = { keep: false };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--tool') args.tool = argv[++i];
    else if (argv[i] === '--cgi') args.cgi = argv[++i];
    else if (argv[i] === '--keep') args.keep = true;
    else if (argv[i] === '--only') args.only = argv[++i];
    else throw new Error('unknown argument ' + argv[i]);
  }
  if (!args.tool || !args.cgi) throw new Error('usage: run.js --tool WEBMUNO --cgi WEB_MUNO_CGI [--keep] [--only TEXT]');
  return args;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
  });
}

async function waitForPort(port, server) {
  for (let i = 0; i < 200; i++) {
    if (server.exitCode !== null) return false;
    const ok = await new Promise((resolve) => {
      const sock = net.connect(port, '127.0.0.1', () => { sock.end(); resolve(true); });
      sock.on('error', () => resolve(false));
    });
    if (ok) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

// The web server's user: started as root, the test serves the site as www-data, as a
// school's server does, and reads the depot as that user too (a reader of the depot may
// create its journal files, which the server must be able to write).
const SERVER_USER = process.getuid && process.getuid() === 0 ? 'www-data' : null;
function serverIds() {
  if (!SERVER_USER) return {};
  const id = (flag) => Number(execFileSync('id', [flag, SERVER_USER], { encoding: 'utf8' }).trim());
  return { uid: id('-u'), gid: id('-g') };
}

// Rows of a query on the depot, through the sqlite3 shell's JSON mode.
function query(depot, sql) {
  const out = execFileSync('sqlite3', ['-json', path.join(depot, 'depot.sqlite'), sql],
    { encoding: 'utf8', ...serverIds() });
  return out.trim() ? JSON.parse(out) : [];
}

// What the tests need from the demo depot: a teacher with a Danish letter in the initials
// who has a team, the Ludus signature and the school-system code.
function depotFacts(depot) {
  const teachers = query(depot,
    'select l.laerer as laerer, l.kode as kode, min(h.hold) as hold from lptabel l ' +
    'join holdlaer h on upper(h.laerer) = upper(l.laerer) join holdfuld f on f.hold = h.hold ' +
    'where l.kode is not null group by l.laerer order by l.laerer');
  if (teachers.length === 0) throw new Error('the demo depot has no teacher with a team');
  const teacher = teachers.find((t) => /[^\x00-\x7f]/.test(t.laerer)) || teachers[0];
  const [param] = query(depot, 'select lectiokode from webparam limit 1');
  const [ftp] = query(depot, 'select LMS_sign as sign from ftp limit 1');
  // A word of a title that more than one title of the depot shares.
  const words = {};
  for (const { titel } of query(depot, 'select titel from bog2 where titel is not null')) {
    for (const w of titel.split(/\s+/)) if (w.length >= 5 && /^[a-zA-Z]+$/.test(w)) words[w] = (words[w] || 0) + 1;
  }
  const word = Object.keys(words).sort((a, b) => words[b] - words[a] || a.localeCompare(b))[0];
  return { teacher, lectiokode: param.lectiokode || 'xlwmpvkcee', sign: ftp ? ftp.sign || '' : '', word };
}

// A Lectio link's first piece: the code's characters, each one raised by one, stand at
// every seventh place.
function lectioCoded(code) {
  let s = '';
  for (const c of code) s += 'qwerty' + String.fromCharCode(c.charCodeAt(0) + 1);
  return s;
}

// Percent-encoding of a Windows-1252 page's GET form (the initials "LSØ" are "LS%D8").
function cp1252Escape(text) {
  const table = { 'æ': 0xe6, 'ø': 0xf8, 'å': 0xe5, 'Æ': 0xc6, 'Ø': 0xd8, 'Å': 0xc5, 'é': 0xe9 };
  let out = '';
  for (const c of text) {
    if (/[A-Za-z0-9._~-]/.test(c)) out += c;
    else out += '%' + (table[c] !== undefined ? table[c] : c.charCodeAt(0)).toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

class Checks {
  constructor() { this.failures = []; this.current = ''; }
  ok(condition, what) {
    if (!condition) { this.failures.push(this.current + ': ' + what); console.log('  FAIL: ' + what); }
    return condition;
  }
}

// Watches one page: every HTML answer is text/html in windows-1252 (the program names no
// charset; the server adds it, as the README's configurations do, because browsers guess
// wrong on short pages); every picture and other resource loads; no script fails.
function watchPage(page, checks) {
  page.on('response', (resp) => {
    const type = resp.request().resourceType();
    if (type === 'document' && resp.status() === 200) {
      checks.ok(resp.headers()['content-type'] === 'text/html; charset=windows-1252',
        resp.url() + ' is sent as ' + resp.headers()['content-type']);
    } else if (resp.status() >= 400) {
      checks.ok(false, 'the resource ' + resp.url() + ' answered ' + resp.status());
    }
  });
  // A page whose script goes back at once (an alert, then history.go(-1)) may be left
  // before it has finished loading; the browser then reports its own load as aborted.
  page.on('requestfailed', (req) => {
    const error = req.failure() ? req.failure().errorText : '';
    if (req.resourceType() === 'document' && error === 'net::ERR_ABORTED') return;
    checks.ok(false, 'the request for ' + req.url() + ' failed: ' + error);
  });
  page.on('pageerror', (err) => checks.ok(false, 'script error on the page: ' + err.message));
  // Every alert and confirm is recorded and answered: accepted, or declined while
  // `dialogs.decline` is set.
  const dialogs = { seen: [], decline: false };
  page.on('dialog', (d) => {
    dialogs.seen.push(d.message());
    (dialogs.decline ? d.dismiss() : d.accept()).catch(() => {});
  });
  return dialogs;
}

// The Danish letters of the page render: the page is read as windows-1252, has no
// replacement characters, and shows the given texts.
async function checkDanish(page, checks, texts) {
  const charset = await page.evaluate(() => document.characterSet);
  checks.ok(charset.toLowerCase() === 'windows-1252', 'the page is read as ' + charset);
  const body = await page.evaluate(() => document.documentElement.innerText + document.documentElement.outerHTML);
  checks.ok(!body.includes('\ufffd'), 'the page shows replacement characters');
  for (const t of texts) checks.ok(body.includes(t), 'the page lacks the text "' + t + '"');
}

// Does `action` make the page post its form to a URL ending in `pathEnd`? Resolves with
// the response when the posted page has loaded; fails the case when nothing is posted.
async function expectPost(page, pathEnd, action, what, checks) {
  const posted = page.waitForResponse((r) => r.request().method() === 'POST' &&
    r.request().resourceType() === 'document' && new URL(r.url()).pathname.endsWith(pathEnd), { timeout: 8000 });
  const loaded = page.waitForEvent('load', { timeout: 8000 });
  posted.catch(() => {});
  loaded.catch(() => {});
  try {
    const [resp] = await Promise.all([posted, loaded, action()]);
    return resp;
  } catch (e) {
    checks.ok(false, what + ' did not post the form to ' + pathEnd);
    throw e;
  }
}

async function selectedFormValue(page, selector) {
  return page.$eval(selector, (el) => el.value);
}

// ---------------------------------------------------------------- the cases

async function startPage(page, site, checks) {
  await page.goto(site.base + '/');
  checks.ok(new URL(page.url()).pathname === SCRIPT, '/ does not lead to ' + SCRIPT);
  await checkDanish(page, checks, ['WebMUNO', 'aktive funktioner']);
  const pictures = await page.$$eval('img', (imgs) => imgs.map((i) => ({ src: i.src, w: i.naturalWidth })));
  checks.ok(pictures.length >= 2, 'the start page shows ' + pictures.length + ' pictures');
  for (const p of pictures) checks.ok(p.w > 0, 'the picture ' + p.src + ' is not shown');
  await page.screenshot({ path: path.join(ARTIFACTS, 'start.png'), fullPage: true });
  // The order button leads to the order page.
  await Promise.all([page.waitForURL('**/bestilling'), page.click('a[href$="/bestilling"]')]);
  await checkDanish(page, checks, ['Bestilling af bog til et hold', 'Lærer-initialer:', 'Ny titelsøgning']);
}

async function ludusHandOver(page, site, checks) {
  const { teacher } = site.facts;
  const cases = [
    { page: 'bestilling', lands: '/ludus_bestilling' },
    { page: 'Hovedmenu', lands: '/startludus' },
  ];
  for (const c of cases) {
    const link = site.base + SCRIPT + '/ludus?' + site.facts.sign + 'X&' + c.page + '&' + cp1252Escape(teacher.laerer);
    const started = Date.now();
    await page.goto(link);
    await expectPost(page, c.lands, async () => {}, 'the Ludus hand-over page for ' + c.page, checks);
    const waited = Date.now() - started;
    checks.ok(waited >= 1300, 'the Ludus page posted after ' + waited + ' ms, before its 1500 ms delay');
    if (c.lands === '/ludus_bestilling') {
      await checkDanish(page, checks, ['Bestilling af bog til et hold', 'Lærer-initialer:']);
      // The page holds a hand-over credential of the teacher, never the stored code.
      const held = await selectedFormValue(page, 'input[name=password]');
      checks.ok(held.startsWith('WML.') && held !== teacher.kode,
        'the order page reached from Ludus holds ' + held + ', not a hand-over credential');
      checks.ok(!(await page.content()).includes(teacher.kode), 'the order page from Ludus shows the stored code');
    } else {
      await checkDanish(page, checks, ['aktive funktioner', 'Vælg her']);
      const forms = await page.$$eval('form input[name=password]', (els) => els.map((e) => e.value));
      checks.ok(forms.length > 0 && forms.every((v) => v.startsWith('WML.') && v !== teacher.kode),
        'the Ludus start page\'s buttons do not carry the teacher\'s hand-over credential');
    }
  }
}

async function lectioHandOver(page, site, checks) {
  const { teacher, lectiokode } = site.facts;
  const cases = [
    { code: lectiokode, lands: '/startlectio' },
    { code: 'forkert', lands: '/startlectio_elev' },
  ];
  for (const c of cases) {
    await page.goto(site.base + SCRIPT + '/lectio?' + lectioCoded(c.code) + '&x&' + cp1252Escape(teacher.laerer));
    const resp = await expectPost(page, c.lands, async () => {}, 'the Lectio hand-over page', checks);
    checks.ok(new URL(resp.url()).pathname === SCRIPT + c.lands, 'Lectio landed on ' + resp.url());
    await checkDanish(page, checks, ['aktive funktioner', 'Vælg her']);
    // The school code goes on as the teacher's hand-over credential; a wrong code as nothing.
    const masters = await page.$$eval('input[name=masterpassword]', (els) => els.map((e) => e.value));
    checks.ok(masters.length > 0 && masters.every((v) => (c.code === lectiokode ? v.startsWith('WML.') : v === '')),
      'the start page after Lectio with the code ' + c.code + ' carries ' + masters.join(', '));
    checks.ok(!(await page.content()).includes(lectiokode), 'the start page after Lectio shows the school code');
  }
}

async function orderPage(page, site, checks, dialogs) {
  const { teacher, word } = site.facts;
  await page.goto(site.base + SCRIPT + '/bestilling');
  await checkDanish(page, checks, ['Bestilling af bog til et hold', 'Lærer-initialer:', 'Ny titelsøgning']);

  // Choosing a teacher re-posts the form; the page comes back with the teacher's teams.
  await expectPost(page, '/bestilling', () => page.selectOption('select[name=Laerer]', { label: teacher.laerer.toUpperCase() }),
    'choosing a teacher', checks);
  checks.ok(await selectedFormValue(page, 'select[name=Laerer]') === teacher.laerer.toUpperCase(),
    'the re-posted page does not keep the teacher ' + teacher.laerer);
  const teams = await page.$$eval('select[name=Hold] option', (os) => os.map((o) => o.textContent));
  checks.ok(teams.includes(teacher.hold), 'the teacher\'s team ' + teacher.hold + ' is not offered');

  // The password, then the team: the re-posted page accepts the teacher.
  await page.fill('input[name=password]', teacher.kode);
  await expectPost(page, '/bestilling', () => page.selectOption('select[name=Hold]', { label: teacher.hold }),
    'choosing a team', checks);
  checks.ok((await page.textContent('body')).includes('(Antal='), 'the team\'s size is not shown');

  // A title search fills the Match list.
  await page.fill('input[name=titel]', word);
  await expectPost(page, '/bestilling', () => page.press('input[name=titel]', 'Enter'), 'the title search', checks);
  const options = await page.$$eval('select[name=valgt] option', (os) => os.map((o) => o.textContent));
  const candidates = options.filter((o) => /^\d+ : \(/.test(o));
  checks.ok(candidates.length > 0, 'the search for "' + word + '" fills no title into Match: ' + options.join(' | '));
  if (candidates.length === 0) return;

  // Choosing a title re-posts and shows "Bognummer=..." in the title box.
  const chosen = candidates[0];
  const bognummer = chosen.split(' ')[0];
  await expectPost(page, '/bestilling', () => page.selectOption('select[name=valgt]', { label: chosen }),
    'choosing a title', checks);
  checks.ok(await selectedFormValue(page, 'input[name=titel]') === 'Bognummer=' + bognummer,
    'the title box shows "' + await selectedFormValue(page, 'input[name=titel]') + '", not Bognummer=' + bognummer);

  // "Bestil nu" asks first; declined, nothing is posted.
  await page.fill('input[name=Kommentar]', 'Bestilt fra browsertesten, æøå');
  const question = 'Bestilling gennemført. Se resultat på oversigt.';
  let posted = false;
  const onRequest = (r) => { if (r.method() === 'POST') posted = true; };
  page.on('request', onRequest);
  dialogs.seen = [];
  dialogs.decline = true;
  await page.click('[name=opret]');
  await page.waitForTimeout(700);
  page.off('request', onRequest);
  dialogs.decline = false;
  checks.ok(dialogs.seen[0] === question, '"Bestil nu" asked ' + JSON.stringify(dialogs.seen));
  checks.ok(!posted, 'declining the confirmation still posted the order');
  if (posted) return;

  // Accepted, the order is posted and shows in the overview.
  dialogs.seen = [];
  await expectPost(page, '/bestilling', () => page.click('[name=opret]'), 'an accepted "Bestil nu"', checks);
  checks.ok(dialogs.seen[0] === question, '"Bestil nu" did not ask for confirmation: ' + JSON.stringify(dialogs.seen));
  await checkDanish(page, checks, ['Oversigt over de bestillinger, du har lavet']);
  // The overview's cells carry the order's comment as their tooltip.
  const cells = await page.$$eval('td[title]', (tds) => tds.map((td) => [td.title, td.textContent.trim()]));
  checks.ok(cells.some(([title, text]) => title === 'Bestilt fra browsertesten, æøå' && text === bognummer),
    'the overview does not list the order of book ' + bognummer + ' with its comment');
  const stored = query(site.depot, 'select count(*) as n from webbestil where bognummer = ' + Number(bognummer) +
    " and kommentar = 'Bestilt fra browsertesten, æøå'");
  checks.ok(stored[0].n === 1, 'the order is stored ' + stored[0].n + ' times');
  await page.screenshot({ path: path.join(ARTIFACTS, 'order.png'), fullPage: true });
}

// The teacher of the demo with the most open orders (at least `least`), and those orders
// in the overview's order.
function overviewFacts(depot, least = 3) {
  const [t] = query(depot,
    'select upper(w.laerer) as laerer, l.kode as kode, count(*) as n from webbestil w ' +
    'join lptabel l on upper(l.laerer) = upper(w.laerer) where w.udlever = 1 and w.resnr is not null ' +
    'and l.kode is not null group by upper(w.laerer) order by n desc, upper(w.laerer) limit 1');
  if (!t || t.n < least) return null;
  const orders = query(depot, "select resnr, laerer, holdnavn as hold, bognummer as bog from webbestil " +
    "where udlever = 1 and laerer = '" + t.laerer.replace(/'/g, "''") + "'");
  return { teacher: t, orders };
}

// The students of a class in the order the sub-group boxes number them.
function classStudents(depot, cls) {
  return query(depot, "select elevnr from elev2 where klasse like '%," + cls.replace(/'/g, "''") + ",%'")
    .map((r) => r.elevnr);
}

// The stored sub-group of an order: its students' numbers, sorted.
function storedSubGroup(depot, o) {
  return query(depot, "select elevnummer from webbestil_elev where laerer = '" + o.laerer.replace(/'/g, "''") +
    "' and hold = '" + o.hold.replace(/'/g, "''") + "' and bognummer = " + Number(o.bog) + ' order by elevnummer')
    .map((r) => r.elevnummer);
}

// The web orders and sub-group rows of the depot, as text, for "nothing else changed".
function orderRows(depot) {
  return {
    orders: query(depot, 'select * from webbestil order by resnr, laerer, holdnavn, bognummer'),
    groups: query(depot, 'select * from webbestil_elev order by laerer, hold, bognummer, elevnummer'),
  };
}

// The overview's row of an order: the row whose first cell holds its delete box.
function orderRow(page, o) {
  return page.locator('tr:has(> td > input[name=resnr][value="' + o.resnr + '"])');
}

// The name of an order's "Grp." box: "ho", the book number and the class with its blanks
// as "§", then "_0".
function grpBox(o) {
  return 'ho' + o.bog + o.hold.replace(/ /g, '§') + '_0';
}

// Which orders' student lists show, and which "Grp." boxes are ticked, by order number.
async function foldState(page, orders) {
  const state = {};
  for (const o of orders) {
    state[o.resnr] = await page.evaluate(([n, box]) => {
      const shown = ['div' + n, 'div' + n + 'b'].map((id) => document.getElementById(id).style.display);
      return { shown: shown.every((d) => d === 'block') ? 'shown' : shown.every((d) => d === 'none') ? 'folded' : 'mixed',
        box: document.getElementsByName(box)[0].checked };
    }, [o.resnr, grpBox(o)]);
  }
  return state;
}

// The order overview of a teacher with three orders: every order's list folds and unfolds
// by itself without a reload and stays so across one; every order's sub-group is stored
// from its own form and shown again after a reload; the second order can be deleted.
// Nothing else in the depot's orders and sub-groups changes.
async function orderOverview(page, site, checks, dialogs) {
  const facts = overviewFacts(site.depot);
  if (!checks.ok(facts, 'the demo depot has no teacher with three open orders')) return;
  const { teacher, orders } = facts;
  await page.goto(site.base + SCRIPT + '/bestilling');
  await expectPost(page, '/bestilling', () => page.selectOption('select[name=Laerer]', { label: teacher.laerer }),
    'choosing a teacher', checks);
  await page.fill('input[name=password]', teacher.kode);
  await expectPost(page, '/bestilling', () => page.press('input[name=password]', 'Enter'), 'the password', checks);
  const listed = await page.$$eval('input[name=resnr]', (els) => els.map((e) => Number(e.value)));
  checks.ok(JSON.stringify(listed) === JSON.stringify(orders.map((o) => o.resnr)),
    'the overview lists the orders ' + listed + ', not ' + orders.map((o) => o.resnr));
  const reload = (what) => expectPost(page, '/bestilling', () => page.click('[name=retdato]'), what, checks);
  const expectFolds = async (want, what) => {
    const got = await foldState(page, orders);
    for (const o of orders) {
      const shown = want(o) ? 'shown' : 'folded';
      checks.ok(got[o.resnr].shown === shown && got[o.resnr].box === (shown === 'shown'),
        what + ': order ' + o.resnr + ' is ' + JSON.stringify(got[o.resnr]) + ', not ' + shown);
    }
  };

  // Folding: the arrows and the "Grp." box change their own order's list only and post
  // nothing; a reload keeps every list as it was left.
  let posted = 0;
  const onRequest = (r) => { if (r.method() === 'POST') posted++; };
  page.on('request', onRequest);
  await expectFolds(() => false, 'the first view');
  const open = new Set();
  for (const o of orders) {
    await orderRow(page, o).locator('button', { hasText: '↓' }).click();
    open.add(o.resnr);
    await expectFolds((x) => open.has(x.resnr), 'after ↓ on order ' + o.resnr);
  }
  const second = orders[1];
  await orderRow(page, second).locator('button', { hasText: '↑' }).click();
  open.delete(second.resnr);
  await expectFolds((x) => open.has(x.resnr), 'after ↑ on order ' + second.resnr);
  await page.click('[name="' + grpBox(orders[0]) + '"]');
  open.delete(orders[0].resnr);
  await expectFolds((x) => open.has(x.resnr), 'after the "Grp." box of order ' + orders[0].resnr);
  await page.waitForTimeout(300);
  page.off('request', onRequest);
  checks.ok(posted === 0, 'folding and unfolding posted ' + posted + ' forms');
  for (let i = 0; i < 2; i++) {
    await reload('"Opdater oversigt"');
    await expectFolds((x) => open.has(x.resnr), 'after reload ' + (i + 1));
  }

  // Sub-groups: each order keeps a different part of its class, confirmed with its own
  // OK button; the answer names that order's book and class.
  const before = orderRows(site.depot);
  const wanted = {};
  for (const [k, o] of orders.entries()) {
    const students = classStudents(site.depot, o.hold);
    if (!checks.ok(students.length >= 2, 'the class ' + o.hold + ' has too few students')) return;
    const boxes = page.locator('input[type=checkbox][form="undergruppeform' + o.resnr + '"]');
    checks.ok(await boxes.count() === students.length,
      'order ' + o.resnr + ' offers ' + await boxes.count() + ' boxes for ' + students.length + ' students');
    await page.check('[name="' + grpBox(o) + '"]');
    wanted[o.resnr] = [];
    for (let r = 0; r < students.length; r++) {
      const keep = (r + k) % 3 !== 0;
      await boxes.nth(r).setChecked(keep);
      if (keep) wanted[o.resnr].push(students[r]);
    }
    wanted[o.resnr].sort((a, b) => a - b);
    dialogs.seen = [];
    // The answer shows its message and goes back to the overview.
    await Promise.all([page.waitForURL('**/Konfirmer_under', { timeout: 8000 }),
      page.click('button[form="undergruppeform' + o.resnr + '"]')]);
    await page.waitForURL('**/bestilling', { timeout: 8000 });
    checks.ok(dialogs.seen[0] === 'Bestilling af bognummer ' + o.bog + ' til en undergruppe af eleverne i ' + o.hold +
      ' registreret', 'OK of order ' + o.resnr + ' answered ' + JSON.stringify(dialogs.seen));
    const stored = storedSubGroup(site.depot, o);
    checks.ok(JSON.stringify(stored) === JSON.stringify(wanted[o.resnr]),
      'order ' + o.resnr + ' stored the sub-group ' + stored + ', not ' + wanted[o.resnr]);
  }
  const after = orderRows(site.depot);
  checks.ok(JSON.stringify(after.orders) === JSON.stringify(before.orders), 'the sub-groups changed web orders');
  const mine = (g) => orders.some((o) => o.laerer === g.laerer && o.hold === g.hold && o.bog === g.bognummer);
  checks.ok(JSON.stringify(after.groups.filter((g) => !mine(g))) === JSON.stringify(before.groups.filter((g) => !mine(g))),
    'the sub-groups changed rows of other orders');

  // After a reload every order shows its stored sub-group.
  await reload('"Opdater oversigt" after the sub-groups');
  for (const o of orders) {
    const students = classStudents(site.depot, o.hold);
    const ticked = await page.$$eval('input[type=checkbox][form="undergruppeform' + o.resnr + '"]',
      (els) => els.map((e) => e.checked));
    const shown = students.filter((s, r) => ticked[r]).sort((a, b) => a - b);
    checks.ok(JSON.stringify(shown) === JSON.stringify(wanted[o.resnr]),
      'after a reload order ' + o.resnr + ' shows the sub-group ' + shown + ', not ' + wanted[o.resnr]);
  }

  // "Slet valgte post" deletes the second order and nothing else of the web orders.
  await page.check('input[name=resnr][value="' + second.resnr + '"]');
  dialogs.seen = [];
  await expectPost(page, '/bestilling', () => page.click('[name=Delete]'), '"Slet valgte post"', checks);
  checks.ok(dialogs.seen[0] === 'Er du sikker på, at du vil slette den valgte bestilling?',
    '"Slet valgte post" asked ' + JSON.stringify(dialogs.seen));
  checks.ok(!(await page.textContent('body')).includes('Du har ikke valgt en post'),
    'deleting the second order says that no order was chosen');
  const left = query(site.depot, 'select * from webbestil order by resnr, laerer, holdnavn, bognummer');
  checks.ok(JSON.stringify(left) === JSON.stringify(after.orders.filter((o) => o.resnr !== second.resnr)),
    'deleting order ' + second.resnr + ' left ' + JSON.stringify(left.map((o) => o.resnr)));
  const shownNow = await page.$$eval('input[name=resnr]', (els) => els.map((e) => Number(e.value)));
  checks.ok(JSON.stringify(shownNow) === JSON.stringify(orders.filter((o) => o !== second).map((o) => o.resnr)),
    'after the delete the overview lists ' + shownNow);
  await page.screenshot({ path: path.join(ARTIFACTS, 'order_overview.png'), fullPage: true });
}

// The receipt confirmation (/konfirmer) of two orders that both go to part of their
// class: the students unticked in each order's list are left out of that order's
// sub-group when "Godkend undergrupper" posts the page's one form.
async function receiptSubGroups(page, site, checks, dialogs) {
  const facts = overviewFacts(site.depot, 2);
  if (!checks.ok(facts, 'the demo depot has no teacher with two open orders')) return;
  const orders = facts.orders.slice(0, 2);
  const fields = [['laerer', facts.teacher.laerer], ['password', facts.teacher.kode]];
  for (const o of orders) {
    const [{ kommentar }] = query(site.depot, 'select kommentar from webbestil where resnr = ' + Number(o.resnr));
    fields.push(['hold', o.hold], ['bog', String(o.bog)], ['niv', '0'], ['kommentar', kommentar || ''],
      ['undergruppe', 'on']);
  }
  // A plain form posting what the order receipt posts.
  await page.setContent('<form method="POST" action="' + site.base + SCRIPT + '/konfirmer">' +
    fields.map(([n, v]) => '<input type="hidden" name="' + n + '" value="' + v.replace(/"/g, '&quot;') + '">').join('') +
    '</form>');
  await expectPost(page, '/konfirmer', () => page.$eval('form', (f) => f.submit()), 'the order receipt', checks);
  const before = orderRows(site.depot);
  const wanted = {};
  for (const [k, o] of orders.entries()) {
    const students = classStudents(site.depot, o.hold);
    const key = 'ho' + o.bog + o.hold.replace(/ /g, '§');
    const names = students.map((s, r) => key + '_' + (r + 1));
    const found = await page.$$eval('input[type=checkbox]', (els, want) =>
      want.filter((n) => els.some((e) => e.name === n && !e.disabled)), names);
    if (!checks.ok(found.length === students.length,
      'order ' + o.resnr + ' offers ' + found.length + ' boxes for ' + students.length + ' students')) return;
    wanted[o.resnr] = [];
    for (const [r, name] of names.entries()) {
      const keep = (r + k) % 2 === 0;
      await page.setChecked('input[type=checkbox][name="' + name + '"]', keep);
      if (keep) wanted[o.resnr].push(students[r]);
    }
    wanted[o.resnr].sort((a, b) => a - b);
  }
  dialogs.seen = [];
  await Promise.all([page.waitForURL('**/konfirmer_under', { timeout: 8000 }), page.click('[name=ok]')]);
  for (let i = 0; i < 40 && dialogs.seen.length === 0; i++) await page.waitForTimeout(50);
  const last = orders[orders.length - 1];
  checks.ok(dialogs.seen[0] === 'Bestilling af bognummer ' + last.bog + ' til en undergruppe af eleverne i ' +
    last.hold + ' registreret', '"Godkend undergrupper" answered ' + JSON.stringify(dialogs.seen));
  for (const o of orders) {
    const stored = storedSubGroup(site.depot, o);
    checks.ok(JSON.stringify(stored) === JSON.stringify(wanted[o.resnr]),
      'order ' + o.resnr + ' stored the sub-group ' + stored + ', not ' + wanted[o.resnr]);
  }
  const after = orderRows(site.depot);
  checks.ok(JSON.stringify(after.orders) === JSON.stringify(before.orders), 'the confirmation changed web orders');
  const mine = (g) => orders.some((o) => o.laerer === g.laerer && o.hold === g.hold && o.bog === g.bognummer);
  checks.ok(JSON.stringify(after.groups.filter((g) => !mine(g))) === JSON.stringify(before.groups.filter((g) => !mine(g))),
    'the confirmation changed rows of other orders');
}

async function helpText(page, site, checks, dialogs) {
  await page.goto(site.base + SCRIPT + '/bestilling');
  dialogs.seen = [];
  await page.click('button:has-text("Vejledning")');
  for (let i = 0; i < 40 && dialogs.seen.length === 0; i++) await page.waitForTimeout(50);
  const message = dialogs.seen.length ? dialogs.seen[0] : null;
  checks.ok(message !== null && message.startsWith('Bestillingssystemet benyttes til at bestille bøger'),
    'the Vejledning button shows ' + JSON.stringify(message));
  checks.ok(message !== null && message.endsWith('MUNO Informatik; WebMUNO 6.1 (build 004)'),
    'the help text does not end with the program\'s caption');
}

// The reservation page: a reservation is created for the teacher's team, and a double
// click on a day of the calendar posts that day as its hand-out date; a click on a day
// shows the day's teams in the box under the calendar.
async function reservationPage(page, site, checks) {
  const { teacher, word } = site.facts;
  await page.goto(site.base + SCRIPT + '/reserver');
  await checkDanish(page, checks, ['Reservationer', 'Lærer-initialer:', 'Ny titelsøgning']);
  await expectPost(page, '/reserver', () => page.selectOption('select[name=Laerer]', { label: teacher.laerer.toUpperCase() }),
    'choosing a teacher', checks);
  await page.fill('input[name=password]', teacher.kode);
  await page.selectOption('select[name=Hold]', { label: teacher.hold });
  await page.fill('input[name=titel]', word);
  await expectPost(page, '/reserver', () => page.press('input[name=titel]', 'Enter'), 'the title search', checks);
  const options = await page.$$eval('select[name=valgt] option', (os) => os.map((o) => o.textContent));
  const candidates = options.filter((o) => /^\d+ : /.test(o));
  checks.ok(candidates.length > 0, 'the search for "' + word + '" fills no title into Match: ' + options.join(' | '));
  if (candidates.length === 0) return;
  const bognummer = Number(candidates[0].split(' ')[0]);
  await expectPost(page, '/reserver', () => page.selectOption('select[name=valgt]', { label: candidates[0] }),
    'choosing a title', checks);
  checks.ok(await selectedFormValue(page, 'input[name=titel]') === 'Bognummer=' + bognummer,
    'the title box does not show Bognummer=' + bognummer);

  await expectPost(page, '/reserver', () => page.click('[name=opret]'), '"Opret ny reservation"', checks);
  const laerer = teacher.laerer.toUpperCase().replace(/'/g, "''");
  const [created] = query(site.depot, 'select max(resnr) as resnr from reservation where bognummer = ' + bognummer +
    " and laerer = '" + laerer + "'");
  checks.ok(created && created.resnr !== null, 'no reservation of book ' + bognummer + ' was stored');
  if (!created || created.resnr === null) return;
  const checked = await page.$eval('input[name=resnr]:checked', (el) => el.value);
  checks.ok(Number(checked) === created.resnr, 'the new reservation ' + created.resnr + ' is not the selected one');

  // The first day that can still be chosen (past days carry no handler).
  const day = await page.$eval('[ondblclick]', (el) => el.id);
  await expectPost(page, '/reserver', () => page.dblclick('[id="' + day + '"]'), 'a double click on ' + day, checks);
  const [stored] = query(site.depot, 'select uddato from reservation where resnr = ' + created.resnr);
  checks.ok(stored.uddato === day, 'the double click on ' + day + ' stored the hand-out date ' + stored.uddato);
  await page.click('[id="' + day + '"]');
  const teams = await selectedFormValue(page, 'textarea[name=holdoversigt]');
  checks.ok(teams.split(', ').includes(teacher.hold) && !/^,|,,|,$/.test(teams),
    'a click on ' + day + ' shows the teams "' + teams + '"');
  await page.screenshot({ path: path.join(ARTIFACTS, 'reservation.png'), fullPage: true });
}

// The individual loan page: a title and a student found by their searches are lent at
// once; the overview lists the loan, and its receipt opens in a window of its own with
// the title and the student's name as text.
async function individualLoanPage(page, site, checks) {
  const { teacher, word } = site.facts;
  await page.goto(site.base + SCRIPT + '/Udenkelt');
  await checkDanish(page, checks, ['Udlån til en elev', 'Lærer-initialer:', 'Rest af skoleår']);
  await expectPost(page, '/Udenkelt', () => page.selectOption('select[name=Laerer]', { label: teacher.laerer.toUpperCase() }),
    'choosing a teacher', checks);
  await page.fill('input[name=password]', teacher.kode);
  await page.fill('input[name=titel]', word);
  await expectPost(page, '/Udenkelt', () => page.press('input[name=titel]', 'Enter'), 'the title search', checks);
  const titles = (await page.$$eval('select[name=valgt] option', (os) => os.map((o) => o.textContent)))
    .filter((o) => /^\d+ : /.test(o));
  checks.ok(titles.length > 0, 'the search for "' + word + '" fills no title into Match');
  if (titles.length === 0) return;
  const bognummer = Number(titles[0].split(' ')[0]);
  await expectPost(page, '/Udenkelt', () => page.selectOption('select[name=valgt]', { label: titles[0] }),
    'choosing a title', checks);

  // A student who does not hold the title, found by the barcode form of the number.
  const [student] = query(site.depot, 'select elevnr from elev2 where elevnr not in ' +
    '(select elevnummer from ud2 where bognummer = ' + bognummer + ') order by elevnr desc limit 1');
  await page.fill('input[name=elevnavn]', 'E0' + student.elevnr);
  await expectPost(page, '/Udenkelt', () => page.press('input[name=elevnavn]', 'Enter'), 'the student search', checks);
  const students = (await page.$$eval('select[name=valgt_elev] option', (os) => os.map((o) => o.textContent)))
    .filter((o) => o.startsWith(student.elevnr + ' : '));
  checks.ok(students.length === 1, 'the search for E0' + student.elevnr + ' does not offer the student');
  if (students.length !== 1) return;
  await expectPost(page, '/Udenkelt', () => page.selectOption('select[name=valgt_elev]', { label: students[0] }),
    'choosing a student', checks);
  await expectPost(page, '/Udenkelt', () => page.selectOption('select[name=Slutdato]', { label: '14 dage' }),
    'choosing a loan period', checks);
  const end = new Date(Date.now() + 14 * 86400000);
  const endText = [end.getDate(), end.getMonth() + 1].map((n) => String(n).padStart(2, '0')).join('-') + '-' +
    end.getFullYear();

  await expectPost(page, '/Udenkelt', () => page.click('[name=opret]'), '"Udlån bogen til eleven"', checks);
  await checkDanish(page, checks, ['Oversigt over registrerede udlån']);
  const stored = query(site.depot, 'select count(*) as n from ud2 where elevnummer = ' + student.elevnr +
    ' and bognummer = ' + bognummer);
  checks.ok(stored[0].n === 1, 'the loan is stored ' + stored[0].n + ' times in ud2');
  const [registered] = query(site.depot, "select hold, Slutdato from webbestil_elev where elevnummer = " +
    student.elevnr + ' and bognummer = ' + bognummer);
  checks.ok(registered && registered.hold === 'EnkeltUd' && registered.Slutdato === endText,
    'the registration for the depot is ' + JSON.stringify(registered));

  // The receipt of the new loan opens in its own window.
  const name = students[0].slice(students[0].indexOf(' : ') + 3);
  const button = page.locator('tr', { hasText: name }).locator('button:has-text("Print kvittering")').first();
  let posted = false;
  const onRequest = (r) => { if (r.method() === 'POST') posted = true; };
  page.on('request', onRequest);
  const [popup] = await Promise.all([page.waitForEvent('popup', { timeout: 8000 }), button.click()]);
  await popup.waitForLoadState();
  await page.waitForTimeout(300);
  page.off('request', onRequest);
  checks.ok(!posted, '"Print kvittering" also posted the page');
  // Every button of the page has a caption.
  const blank = await page.$$eval('input[type=submit], button', (els) =>
    els.filter((e) => !(e.value || e.textContent).trim()).map((e) => e.name));
  checks.ok(blank.length === 0, 'the page has buttons without a caption: ' + blank);
  const receipt = await popup.evaluate(() => document.body.innerText);
  const title = titles[0].slice(titles[0].indexOf(' : ') + 3);
  checks.ok(receipt.includes('Kvittering for bogudlån') && receipt.includes(title) && receipt.includes(name),
    'the receipt reads ' + JSON.stringify(receipt));
  await page.screenshot({ path: path.join(ARTIFACTS, 'individual_loan.png'), fullPage: true });
}

// A loan of the demo that the recall and year-end pages offer a teacher: the class-loan
// row joins the teacher's class and subject, it is not recalled and carries no fixed or
// order status, and its class name has no run of blanks (the page marks those with "¤").
function recallFacts(depot) {
  const [loan] = query(depot,
    'select upper(l.laerer) as laerer, l.kode as kode, h.holdnr as hold, h.bognummer as bog from hold2win h ' +
    'join holdlaer hl on h.holdnr = hl.hold and h.fag = hl.kode join lptabel l on upper(l.laerer) = upper(hl.laerer) ' +
    "where l.kode is not null and coalesce(h.hjemkaldt, 0) = 0 and coalesce(h.status, '') not in ('AX', 'AF', 'BS') " +
    "and h.holdnr not like '%  %' order by l.laerer, h.holdnr, h.bognummer limit 1");
  return loan;
}

// The teacher, password and class chosen on a self-posting page at `pagePath`.
async function signIn(page, site, pagePath, loan, checks) {
  await page.goto(site.base + SCRIPT + pagePath);
  await expectPost(page, pagePath, () => page.selectOption('select[name=Laerer]', { label: loan.laerer }),
    'choosing a teacher', checks);
  await page.fill('input[name=password]', loan.kode);
  await expectPost(page, pagePath, () => page.selectOption('select[name=Hold]', { label: loan.hold }),
    'choosing a class', checks);
}

// The recall page: a ticked loan is recalled from today and handed to the depot as a
// recall; a ticked next-year order (its box name holds "¤", sent in windows-1252) is
// cancelled. Declining the confirmation posts nothing.
async function recallPage(page, site, checks, dialogs) {
  const loan = recallFacts(site.depot);
  if (!checks.ok(loan, 'the demo depot has no loan to recall')) return;
  await signIn(page, site, '/Hjemkaldelse', loan, checks);
  await checkDanish(page, checks, ['Oversigt over udlån for lærer og/eller hold', '(Mulighed for Hjemkaldelse)']);
  const box = 'input[type=checkbox][name="' + loan.hold + '&' + loan.bog + '"]';
  if (!checks.ok(await page.$(box), 'the loan ' + loan.hold + '&' + loan.bog + ' has no recall box')) return;
  await page.check(box);
  const cancels = await page.$$eval('input[type=checkbox][name^="fraholdmidl"]', (els) => els.map((e) => e.name));
  const [nextYear] = query(site.depot, "select count(*) as n from holdmidl m join holdfremtid f on f.holdnavn = m.holdnavn " +
    "where ',' || upper(f.lærer) || ',' like '%," + loan.laerer.replace(/'/g, "''") + ",%'");
  checks.ok((cancels.length > 0) === (nextYear.n > 0),
    'the page offers ' + cancels.length + ' cancel boxes for ' + nextYear.n + ' next-year orders');
  if (cancels.length) await page.check('input[type=checkbox][name="' + cancels[0] + '"]');

  let posted = false;
  const onRequest = (r) => { if (r.method() === 'POST') posted = true; };
  page.on('request', onRequest);
  dialogs.seen = [];
  dialogs.decline = true;
  await page.click('[name=godkend]');
  await page.waitForTimeout(500);
  page.off('request', onRequest);
  dialogs.decline = false;
  checks.ok(dialogs.seen[0] === 'Er du sikker på, at du vil hjemkalde de valgte bøger?',
    '"Godkend hjemkaldelser" asked ' + JSON.stringify(dialogs.seen));
  checks.ok(!posted, 'declining the confirmation still posted the recall');

  await expectPost(page, '/Hjemkaldelse', () => page.click('[name=godkend]'), 'an accepted recall', checks);
  const where = " holdnr = '" + loan.hold.replace(/'/g, "''") + "' and bognummer = " + Number(loan.bog);
  const [recalled] = query(site.depot, 'select hjemkaldt, hjemdato = date(\'now\', \'localtime\') as today from hold2win where' + where);
  checks.ok(recalled.hjemkaldt === 1 && recalled.today === 1, 'the loan is not recalled from today: ' + JSON.stringify(recalled));
  const [sent] = query(site.depot, "select count(*) as n from webbestil where udlever = 0 and laerer = '" +
    loan.laerer.replace(/'/g, "''") + "' and holdnavn = '" + loan.hold.replace(/'/g, "''") + "' and bognummer = " + Number(loan.bog));
  checks.ok(sent.n === 1, 'the depot gets ' + sent.n + ' recall rows');
  if (cancels.length) {
    const resnr = Number(cancels[0].split('¤')[1]);
    const [left] = query(site.depot, 'select count(*) as n from holdmidl where resnr = ' + resnr);
    checks.ok(left.n === 0, 'the next-year order ' + resnr + ' was not cancelled');
  }
}

// The year-end page: a loan's "Alle" chosen and saved becomes the code "AL".
async function yearEndPage(page, site, checks, dialogs) {
  const loan = recallFacts(site.depot);
  if (!checks.ok(loan, 'the demo depot has no loan for the year end')) return;
  await signIn(page, site, '/aarsslutning', loan, checks);
  await checkDanish(page, checks, ['Årsafslutning: Hjemkaldelse af bøger fra hold', 'Ej fortsætter']);
  const radio = 'input[type=radio][name="' + loan.hold + '&' + loan.bog + '"][value="1"]';
  if (!checks.ok(await page.$(radio), 'the loan ' + loan.hold + '&' + loan.bog + ' has no radio group')) return;
  await page.check(radio);
  dialogs.seen = [];
  await expectPost(page, '/aarsslutning', () => page.click('[name=godkend]'), 'saving the choices', checks);
  checks.ok(dialogs.seen[0] === 'Gem de ændrede indstillinger?', 'saving asked ' + JSON.stringify(dialogs.seen));
  const [stored] = query(site.depot, "select status from hold2win where holdnr = '" + loan.hold.replace(/'/g, "''") +
    "' and bognummer = " + Number(loan.bog));
  checks.ok(stored.status === 'AL', 'the saved code is ' + stored.status);
  checks.ok(await page.$eval(radio, (el) => el.checked), 'the page after saving does not show "Alle" chosen');
}

// The SMS pages: signed in on /startsms, the composition form built from /telefon carries
// the teacher's code on to /sms, whose preview answers; the same form with a wrong code
// is refused. The site gets an smtp.ini whose gateway is never reached by a preview.
async function smsForm(page, site, checks) {
  const { teacher } = site.facts;
  const ini = path.join(site.depot, 'site', 'cgi-bin', 'smtp.ini');
  fs.writeFileSync(ini, ['127.0.0.1', 'smsuser', 'smspass', 'sms@skolen.example', 'sms@gateway.example', 'skole',
    'kontoret', '7', '', 'Skolen', '2525'].join('\r\n') + '\r\n');
  if (SERVER_USER) execFileSync('chown', [SERVER_USER + ':' + SERVER_USER, ini]);
  try {
    await signIn(page, site, '/startsms', { laerer: teacher.laerer.toUpperCase(), kode: teacher.kode, hold: teacher.hold },
      checks);
    if (!checks.ok(await page.$('input[name=SMS]'), 'the signed-in SMS page offers no "Opbyg SMS"')) return;
    await page.check('input[name=smstype][value="1"]');
    await expectPost(page, '/telefon', () => page.click('input[name=SMS]'), 'building the SMS', checks);
    const carried = await page.$eval('form[name=undergruppeform] input[name=password]', (e) => e.value);
    checks.ok(carried === teacher.kode, 'the composition form carries ' + carried + ', not the code typed');
    await expectPost(page, '/sms', () => page.click('input[name=Aktion][value=Preview]'), 'the preview', checks);
    checks.ok((await page.content()).includes('NB: SMS er endnu ikke sendt'), 'the preview was not shown');
    await page.goBack();
    await page.$eval('form[name=undergruppeform] input[name=password]', (e) => { e.value = 'forkert'; });
    await expectPost(page, '/sms', () => page.click('input[name=Aktion][value=Preview]'), 'the forged preview', checks);
    checks.ok((await page.content()).includes('Ikke korrekt lærer/password'), 'a wrong code was not refused');
  } finally {
    fs.rmSync(ini, { force: true });
  }
}

const CASES = [
  ['start page and its pictures', startPage],
  ['Ludus hand-over', ludusHandOver],
  ['Lectio hand-over', lectioHandOver],
  ['order page: teacher, team, title search, order', orderPage],
  ['order page: help text', helpText],
  ['order overview: fold, sub-groups and delete of three orders', orderOverview],
  ['order receipt: the sub-groups of two orders confirmed at once', receiptSubGroups],
  ['reservation page: new reservation, a day chosen in the calendar', reservationPage],
  ['individual loan page: title, student, loan, receipt', individualLoanPage],
  ['recall page: a loan recalled, a next-year order cancelled', recallPage],
  ['year-end page: a recall choice saved', yearEndPage],
  ['SMS: signed in, built, previewed; a wrong code refused', smsForm],
];

// ---------------------------------------------------------------- running

async function main() {
  const args = parseArgs();
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'webmuno-browser-'));
  const depot = path.join(tmp, 'demo');
  const port = await freePort();
  const config = execFileSync(args.tool, ['serve', '--config-only', '--port', String(port), '--cgi', args.cgi, depot],
    { encoding: 'utf8' }).trim().split('\n').pop();
  if (SERVER_USER) {
    fs.appendFileSync(config, 'server.username = "' + SERVER_USER + '"\nserver.groupname = "' + SERVER_USER + '"\n');
    execFileSync('chown', ['-R', SERVER_USER + ':' + SERVER_USER, tmp]);
  }
  const server = spawn('/usr/sbin/lighttpd', ['-D', '-f', config], { stdio: 'inherit' });
  const checks = new Checks();
  let browser;
  try {
    if (!await waitForPort(port, server)) throw new Error('lighttpd did not start; see ' + path.join(depot, 'site/log'));
    const site = { base: 'http://127.0.0.1:' + port, depot, facts: depotFacts(depot) };
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
    for (const [name, run] of CASES) {
      if (args.only && !name.includes(args.only)) continue;
      checks.current = name;
      console.log(name);
      const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
      const page = await context.newPage();
      page.setDefaultTimeout(10000);
      const dialogs = watchPage(page, checks);
      try {
        await run(page, site, checks, dialogs);
      } catch (e) {
        checks.ok(false, 'stopped: ' + e.message.split('\n')[0]);
      }
      await context.close();
    }
  } finally {
    if (browser) await browser.close();
    server.kill('SIGTERM');
    await new Promise((r) => (server.exitCode !== null ? r() : server.on('exit', r)));
  }
  if (checks.failures.length) {
    console.log('\n' + checks.failures.length + ' failure(s); the site is kept in ' + tmp);
    process.exit(1);
  }
  if (!args.keep) fs.rmSync(tmp, { recursive: true, force: true });
  console.log('browser: all cases passed; screenshots in ' + ARTIFACTS);
}

main().catch((e) => { console.error(e); process.exit(1); });
