import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { expandToolVars, expandToolVarsForShell, usedToolVars, toolNeedsFile, toolCommand, shownToolCommand, keepTerminalOpen, normalizeTools, defaultTools, validateTool, moveTool,
  newToolId, oneLineText, splitName } from './tools.js';

const ctx = { fullPath: 'C:\\src\\archive.tar.gz', dir: 'C:\\src', fileName: 'archive.tar.gz', line: 12, col: 3, selection: 'a\r\nb\rc\td\0e', word: 'größe',
  home: 'C:\\Users\\ann' };

test('variables: every name in any case, file parts, one-line texts; unknown names stay', () => {
  assert.equal(expandToolVars('$(full_current_path)|$(NAME_PART)|$(EXT_PART)|$(CURRENT_LINE):$(CURRENT_COLUMN)|$(SELECTION)|$(CURRENT_WORD)|$(HOME)|$(TARGET)', ctx),
    'C:\\src\\archive.tar.gz|archive.tar|gz|12:3|a b c de|größe|C:\\Users\\ann|$(TARGET)');
  assert.deepEqual(splitName('.gitignore'), ['.gitignore', '']);
  assert.deepEqual(splitName('Makefile'), ['Makefile', '']);
  assert.equal(oneLineText('x'.repeat(2500) + '\n').length, 2000);
  assert.equal(oneLineText('one\ntwo\nthree'), 'one two three');
  assert.deepEqual(usedToolVars('$(file_name) $(HOME) $(File_Name) $(x)'), ['FILE_NAME', 'HOME', 'X']);
  assert.equal(toolNeedsFile({ command: 'echo $(SELECTION)', dir: '' }), false);
  assert.equal(toolNeedsFile({ command: 'make', dir: '$(CURRENT_DIRECTORY)' }), true);
});

test('on Windows the line is quoted whole for the interpreter and paused on request', () => {
  const tool = { command: '  python "$(FULL_CURRENT_PATH)" ', keepOpen: true };
  assert.deepEqual(toolCommand(tool, ctx, 'windows'), { line: '"python "C:\\src\\archive.tar.gz" & pause"', args: [] });
  assert.equal(toolCommand({ ...tool, keepOpen: false }, ctx, 'windows').line, '"python "C:\\src\\archive.tar.gz""');
  assert.equal(shownToolCommand(tool, ctx, 'windows'), '"python "C:\\src\\archive.tar.gz" & pause"');
});

// What /bin/sh makes of a line and its values: each argument on its own line.
const argsOf = ({ line, args }) => execFileSync('/bin/sh', ['-c', line.replace(/^printargs/, "printf '[%s]\\n'"), 'penwick', ...args], { encoding: 'utf8' });

test('values reach the program as text whatever they hold, quoted, nested or not, so nothing can add a command', () => {
  const evil = { fullPath: '/tmp/a b/$(touch x)`id`;echo injected "q" \'s\'.py', fileName: "it's \"here\".py", dir: '/tmp/a b', selection: '$HOME; echo pwned | cat', word: '\\', line: 1, col: 1, home: '' };
  for (const [cmd, want] of [
    ['printargs $(FULL_CURRENT_PATH)', [evil.fullPath]],
    ['printargs "$(FULL_CURRENT_PATH)"', [evil.fullPath]],
    ["printargs '$(FULL_CURRENT_PATH)'", [evil.fullPath]],
    ['printargs "name: $(FILE_NAME) in $(CURRENT_DIRECTORY)" $(SELECTION)', ['name: ' + evil.fileName + ' in /tmp/a b', evil.selection]],
    ['printargs x$(CURRENT_WORD)y "$(CURRENT_WORD)"', ['x\\y', '\\']],
    ['printargs "\\"$(FILE_NAME)\\""', ['"' + evil.fileName + '"']],
    // Quotes start again inside a command substitution, and inside backticks.
    ['printargs "L: $(printf %s "$(FULL_CURRENT_PATH)")"', ['L: ' + evil.fullPath]],
    ["printargs \"$(printf %s '$(FULL_CURRENT_PATH)')\"", [evil.fullPath]],
    ['printargs "`printf %s "$(FULL_CURRENT_PATH)"`"', [evil.fullPath]],
    ['printargs "$(printf %s $((1+1)) "$(FILE_NAME)")"', ['2' + evil.fileName]],
    ['printargs $(( $(CURRENT_LINE) + 10 ))', ['11']],
  ]) {
    const run = toolCommand({ command: cmd }, evil, 'linux');
    assert.equal(argsOf(run), want.map((w) => '[' + w + ']\n').join(''), cmd + ' → ' + run.line);
  }
  assert.deepEqual(expandToolVarsForShell('echo $(TARGET) $(FILE_NAME) $(file_name)', evil), { line: 'echo $(TARGET) "${1}" "${1}"', args: [evil.fileName], shown: `echo $(TARGET) 'it'\\''s "here".py' 'it'\\''s "here".py'` },
    'an unknown variable is left to the shell as written; a value used twice is passed once');
  assert.equal(shownToolCommand({ command: 'python3 "$(FILE_NAME)"' }, evil, 'linux'), 'python3 "it\'s \\"here\\".py"', 'the user reads the values in place');
});

test('the stored list: damaged entries dropped, ids made unique, defaults filled; none stored gives the examples', () => {
  assert.equal(normalizeTools('x'), null);
  assert.deepEqual(normalizeTools([]), []);
  const list = normalizeTools([{ id: 'a', name: 'One', command: 'ls' }, { id: 'a', name: 'Two', command: 'pwd', save: 'all', keepOpen: false },
    { name: 'T', terminal: true }, { name: ' ', command: 'x' }, { name: 'No command', command: '  ' }, 7, ['x'], { id: 3, name: 'N', command: 'c', keys: 5 }]);
  assert.deepEqual(list.map((t) => [t.id, t.name, t.save, t.keepOpen, !!t.terminal, t.keys]),
    [['a', 'One', 'file', true, false, ''], ['tool2', 'Two', 'all', false, false, ''], ['tool3', 'T', 'file', true, true, ''], ['tool4', 'N', 'file', true, false, '']]);
  const ex = defaultTools('linux');
  assert.deepEqual(ex.map((t) => t.id), ['terminal', 'python', 'node', 'git-status', 'open-default']);
  assert.equal(ex[1].command, 'python3 "$(FULL_CURRENT_PATH)"');
  assert.equal(defaultTools('windows')[1].command, 'python "$(FULL_CURRENT_PATH)"');
  assert.equal(defaultTools('windows')[4].command, 'start "" "$(FULL_CURRENT_PATH)"');
  assert.equal(defaultTools('macos')[4].command, 'open "$(FULL_CURRENT_PATH)"');
  assert.deepEqual([ex[0].save, ex[0].keepOpen, ex[3].save, ex[4].keepOpen], ['none', false, 'none', false]);
  assert.equal(newToolId([{ id: 'tool2' }, { id: 'tool3' }]), 'tool4');
  assert.equal(newToolId([{ id: 'tool3' }, { id: 'x' }]), 'tool4');
});

test('checking and moving tools', () => {
  const list = [{ id: 'a', name: 'Build' }, { id: 'b', name: 'Test' }];
  assert.deepEqual(validateTool({ id: 'n', name: ' ', command: 'run $(target) $(TARGET) $(x)\n', dir: '$(y)' }, list),
    ['The name is empty.', 'The command must be on one line.', 'Unknown variable: $(TARGET), $(X), $(Y)']);
  assert.deepEqual(validateTool({ id: 'n', name: 'build ', command: '', dir: '' }, list), ['The command is empty.', 'Another tool is already called "Build".']);
  assert.deepEqual(validateTool({ id: 'a', name: 'Build', command: 'make', dir: '' }, list), []);
  assert.deepEqual(validateTool({ id: 't', name: 'Shell', command: '', dir: '', terminal: true }, list), []);
  assert.deepEqual(moveTool(list, 'b', -1).map((t) => t.id), ['b', 'a']);
  assert.equal(moveTool(list, 'b', 1), list);
  assert.equal(moveTool(list, 'zz', 1), list);
});

test('on Linux a kept-open terminal waits for Enter after the command, whatever the command ends with', () => {
  for (const [cmd, out] of [['echo done', 'done\n'], ['echo done # a note', 'done\n'], ['echo done;', 'done\n'], ['false', ''], ['exit 3', null]]) {
    const line = keepTerminalOpen(cmd);
    let got;
    try { got = execFileSync('/bin/sh', ['-c', line + '; echo "[read $?]"'], { encoding: 'utf8', input: '\n' }); } catch (e) { got = null; }
    if (out === null) { assert.equal(got, null, 'a command that exits the shell ends the window: ' + cmd); continue; }
    assert.equal(got, out + '\nPress Enter to close this window.[read 0]\n', cmd);
  }
});
