// Runs before `npm test`: makes sure what the browser tests drive is built and current, building
// what is missing, so that `cd e2e && npm ci && npm test` works on a fresh checkout.
//
// - the page (ui/dist), rebuilt when any file of ui/src (or its build files) is newer;
// - the dev bridge: COLVANE_DEV_BRIDGE when set, else build-asan/colvane-dev-bridge, configured
//   and built the way scripts/test does when missing (incremental when present);
// - Debian's Chromium at /usr/bin/chromium (installed by `scripts/setup all`).
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(repo, 'ui');

function run(command, args, cwd) {
  console.log(`e2e: ${command} ${args.join(' ')}  (in ${cwd})`);
  execFileSync(command, args, { cwd, stdio: 'inherit' });
}

function newest(path) {
  const info = statSync(path);
  if (!info.isDirectory()) return info.mtimeMs;
  return Math.max(info.mtimeMs, ...readdirSync(path).map((name) => newest(join(path, name))));
}

if (!existsSync('/usr/bin/chromium')) {
  console.error('e2e: /usr/bin/chromium is missing; run scripts/setup all first.');
  process.exit(1);
}

if (!existsSync(join(ui, 'node_modules'))) run('npm', ['ci', '--no-audit', '--no-fund'], ui);
const built = join(ui, 'dist', 'index.html');
const sources = ['src', 'scripts', 'index.html', 'package.json', 'vite.config.ts'].map((name) => newest(join(ui, name)));
if (!existsSync(built) || statSync(built).mtimeMs < Math.max(...sources)) run('npm', ['run', 'build'], ui);

if (process.env.COLVANE_DEV_BRIDGE) {
  if (!existsSync(process.env.COLVANE_DEV_BRIDGE)) {
    console.error(`e2e: COLVANE_DEV_BRIDGE names ${process.env.COLVANE_DEV_BRIDGE}, which does not exist.`);
    process.exit(1);
  }
} else {
  const tree = join(repo, 'build-asan');
  if (!existsSync(join(tree, 'build.ninja'))) {
    let launcher = [];
    try {
      execFileSync('ccache', ['--version'], { stdio: 'ignore' });
      launcher = ['-DCMAKE_C_COMPILER_LAUNCHER=ccache', '-DCMAKE_CXX_COMPILER_LAUNCHER=ccache'];
    } catch {}
    run('cmake', ['-S', '.', '-B', 'build-asan', '-G', 'Ninja', '-DCOLVANE_SANITIZE=ON', '-DCMAKE_BUILD_TYPE=RelWithDebInfo', ...launcher], repo);
  }
  run('cmake', ['--build', 'build-asan', '--target', 'colvane-dev-bridge'], repo);
}
