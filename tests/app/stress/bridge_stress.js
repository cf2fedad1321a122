// Drives the window's bridge hard from inside the page, alongside the page's own calls.
// Injected at the start of every load of the page by a test build (COLVANE_TEST_SCRIPT), after a
// first line `const STRESS = {...};` written by bridge_stress_test.sh:
//   mode: "mixed" (rounds of overlapping calls, drops, previews and choices, some rounds cut short
//         by a reload, then the window closed with calls running) or "slow" (one call answered after WebKit has long dropped its idle
//         script context, with non-Latin text);
//   rounds, calls: how many page loads, and calls per load; files: paths to drop and probe.
// Every result goes to the report file through test.report; the test reads it.
(() => {
  const config = STRESS;
  const token = Math.random().toString(16).slice(2);
  const waiting = new Map();
  let count = 0;
  // This script's answers come through the receiver the page installs later, which passes on the
  // ids that are not its own.
  window.__colvaneAnswer = (id, text) => {
    const settle = waiting.get(id);
    waiting.delete(id);
    if (settle) settle(JSON.parse(text));
  };
  const call = (name, args) =>
    new Promise((resolve) => {
      const id = `stress-${token}-${++count}`;
      waiting.set(id, resolve);
      window.webkit.messageHandlers.colvane.postMessage({ id, name, args });
    });
  const report = (line) => call('test.report', { line });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const pick = (list) => list[Math.floor(Math.random() * list.length)];
  const texts = ['€ “curly” ‘quotes’ – dash', '日本語のテキスト', 'emoji 😀🎉', 'Ünïcödé ß', 'line\u2028sep\u2029', '"</script>\\'];

  // What a user does meanwhile: opens and closes the preview, changes a file's encoding.
  function useThePage() {
    const buttons = [...document.querySelectorAll('button')];
    const preview = buttons.find((b) => b.textContent.trim() === 'Preview');
    if (preview && (preview.getAttribute('aria-pressed') !== 'true' || Math.random() < 0.2)) preview.click();
    const encodings = [...document.querySelectorAll('select[aria-label="Encoding"]')];
    if (encodings.length) {
      const select = pick(encodings);
      const other = [...select.options].map((o) => o.value).filter((v) => v !== select.value);
      if (other.length) {
        select.value = pick(other);
        select.dispatchEvent(new Event('change', { bubbles: true }));
      }
    }
  }

  async function mixedRound(round) {
    const checks = [];
    const expect = (promise, wanted) => checks.push(promise.then((answer) => wanted(answer)));
    call('test.drop', { paths: config.files });
    for (let i = 0; i < config.calls; i++) {
      const text = `${pick(texts)} #${i}${i % 97 === 0 ? 'x'.repeat(200000) : ''}`;
      expect(call('test.echo', { text, delayMs: Math.floor(Math.random() * 400) }), (a) => a.ok === text);
      if (i % 40 === 0) {
        // A probe's answer names its own file (or says why it could not read it).
        const path = pick(config.files);
        expect(call('parse_file', { path }), (a) => (a.ok ? a.ok.path === path : typeof a.error === 'string'));
      }
      if (i % 25 === 0) {
        useThePage();
        await sleep(Math.random() * 20);
      }
    }
    // Every third load ends with its calls still running.
    if (round % 3 === 0) {
      await sleep(Math.random() * 300);
      await report(`round ${round}: reloading with ${waiting.size} calls running`);
      location.reload();
      return;
    }
    const results = await Promise.all(checks);
    const wrong = results.filter((ok) => !ok).length;
    const rows = document.querySelectorAll('[aria-label="Listed files"] > li').length;
    const previewing = document.querySelector('section[aria-label="Preview"]') !== null;
    await report(
      `round ${round}: ${wrong ? 'WRONG' : 'ok'} ${results.length} answers, ${wrong} wrong; ` +
        `${rows} files listed, preview ${previewing ? 'open' : 'closed'}`,
    );
    location.reload();
  }

  async function lastRound() {
    // The window is closed while these still run.
    for (let i = 0; i < 200; i++) call('test.echo', { text: `late ${i} €`, delayMs: 500 + Math.random() * 3000 });
    for (const path of config.files) call('parse_file', { path });
    useThePage();
    await report('closing');
    call('test.close', {});
  }

  async function slow() {
    const text = 'slow answer: € “curly” 日本語 😀';
    const answer = await call('test.echo', { text, delayMs: config.delayMs });
    await report(answer.ok === text ? 'slow: ok' : `slow: WRONG ${JSON.stringify(answer)}`);
    const after = await call('test.echo', { text: 'after €' });
    await report(after.ok === 'after €' ? 'after: ok' : 'after: WRONG');
    await report('closing');
  }

  async function start() {
    // Leave the page time to start and make its own first calls.
    await sleep(300);
    if (config.mode === 'slow') return slow();
    const round = (await call('test.round', {})).ok;
    if (round > config.rounds) return lastRound();
    return mixedRound(round);
  }

  window.addEventListener('DOMContentLoaded', () => {
    start().catch((error) => report(`WRONG: ${error}`));
  });
})();
