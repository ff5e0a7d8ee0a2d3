// The English user guide, as Markdown: one chapter per feature.
export const GUIDE_EN = String.raw`# Penwick documentation

Penwick is a text and code editor for files of any size. Everything it does is reachable from the menus at the top, from the command palette (Ctrl+Shift+P) and from the keyboard. This guide walks through the editor chapter by chapter; the list on the left jumps to a chapter.

## The screen {#screen}

At the top are the menus (Files, Edit, Lines, Search, View, Encoding, Language, Config, Tools, Help) and, on the right, the skin name, the format and undo buttons, the window zoom, the interface language, the guide and the about box. Below them are the tabs and the editor; the workspace sidebar and the outline open at the side when they are on. The status line at the bottom shows the caret's line and column, the length of the document, its language, encoding and line endings; click the last three to change them. The bar of function keys at the very bottom runs the commands written on it.

## Opening and saving {#files}

Files > Open (Ctrl+O) shows Penwick's own file dialog: a choice of drive, a path field that takes a typed path (a folder, or a file to open), and the folder's list, folders first. Save is Ctrl+S (or F2), Save as Ctrl+Shift+S, and Save all writes every tab with unsaved changes. Files are written through a temporary file beside them that replaces the old file in one step, so a failed save never leaves half a file. A file named on the command line that does not exist yet opens as an empty tab of that name, and saving makes it; the dialog opens in the folder of the file you are working on. Letters typed in its list go to the first name they start.

- Files up to 64 MB open in the editor at once.
- Between 64 MB and 256 MB Penwick asks whether to open the file in the huge-file viewer or in the editor.
- Above 256 MB the huge-file viewer opens it: the editor would need too much memory.
- A file that is not text (a program, an image, a database) is offered in the hex viewer first; opened in the editor anyway, it shows as text.
- Recent files lists the last 20 files; dropping files on the window opens them.

Before Penwick overwrites a file it checks that no other program changed it since it was opened, and asks if one did.

## Workspace (a project folder) {#workspace}

Files > Open folder (Ctrl+Shift+O) makes a folder the workspace: its tree shows in the sidebar (Ctrl+B shows and hides it), Go to anything lists its files, and Find in files searches it. The workspace comes back at the next start when that setting is on.

## Spell check {#spell}

Config > Spell check in prose files (Ctrl+Alt+K) underlines unknown words in plain text, Markdown and comments. Right-click a marked word for suggestions or to add it to your words; Config > Words added to the dictionary lists and removes them.

## Outline and breadcrumbs {#outline}

View > Outline (Ctrl+Alt+O) lists the functions, classes and headings of the document; click one to go there. Breadcrumbs show the same path above the editor for the caret's position.

## Tabs {#tabs}

Every open document is a tab. Ctrl+PageDown and Ctrl+PageUp go to the next and previous tab, Ctrl+Tab to the tab used before. Drag tabs to reorder them, right-click a tab for its menu (pin, close others, copy the path, open in the hex viewer). Ctrl+W closes a tab and Ctrl+Shift+T reopens the last closed one, unsaved changes included. A "*" in front of the name marks unsaved changes.

## Split view {#split}

View > Move to other view puts a tab in a second view beside the first; View > Clone to other view shows the same document twice, so you can edit two places of it. F8 switches between the views; Split view toggles side by side and one above the other.

## Editing {#editing}

Besides typing, the Edit menu duplicates (Ctrl+D), deletes (Ctrl+Shift+K) and comments (Ctrl+/) lines, converts the indentation between tabs and spaces, formats code (Shift+Alt+F), and minifies or unminifies it. Tab and Shift+Tab indent and outdent the selected lines. Undo is Ctrl+Z and redo Ctrl+Y.

## Bookmarks {#bookmarks}

Ctrl+F2 sets or removes a bookmark on the caret's line (or click the bookmark gutter). Ctrl+Shift+F2 and Ctrl+Alt+F2 go to the next and previous bookmark; View > Bookmarks lists them.

## Minimap {#minimap}

View > Minimap shows a small picture of the whole document beside the editor; click or drag in it to scroll.

## Syntax highlighting and languages {#languages}

Penwick colours about forty languages. The language comes from the file name, then from the first line (a shebang, an XML declaration); the status line shows it, and a click there (or Language > Choose language) picks another one. Language > Re-detect language goes back to the detected one.

## Lines menu {#lines}

The Lines menu works on the selected lines, or on the whole document without a selection: sort in several orders, reverse, shuffle, remove duplicates or empty lines, trim spaces, join lines (Ctrl+J; without a selection it joins the line with the next), move lines up and down, and change case.

## Find and replace {#find}

Ctrl+F opens the find bar, F4 the replace bar. F3 and Shift+F3 find the next and previous match, also with the bar closed (with nothing to look for yet, F3 opens the bar); a match off the screen comes to the middle of the view. The bar has switches for matching case, whole words and regular expressions; Replace all changes every match in one step you can undo.

## Go to anything {#goto}

Ctrl+P (or F9) lists open tabs and workspace files; type a few letters of a name to narrow the list. Type ":" and a number to go to a line, "@" and a name to go to a symbol of the document. Ctrl+G goes to a line directly.

## Macros {#macros}

Ctrl+Shift+R starts and stops recording your typing and commands; Ctrl+Shift+M plays the recording back.

## Snippets {#snippets}

Edit > Insert snippet places a stored piece of text; Tab walks through its fields. Config > Edit snippets changes the list.

## Command bar {#cmdbar}

The command bar in the status line takes a command's name: type part of it and press Enter. Config > Command bar shows and hides it.

## Language server (intellisense) {#lsp}

With a language server for the document's language installed, Config > Language server turns on completion, hover information, problems in the gutter, Go to definition (F12) and Rename symbol (Shift+F6).

## Open tabs and unsaved changes are kept {#session}

When Penwick closes, it keeps the open tabs and their unsaved text and brings them back at the next start, with the caret where it was. Closing asks nothing. When another program changed a file while its tab was kept with unsaved text, the next start asks which version to keep, as below. Turn this off in Config > Remember open tabs and unsaved changes; closing then asks about every unsaved tab.

## Files changed by other programs {#reload}

Penwick notices when another program changes, deletes or brings back a file that is open:

- A tab without unsaved changes is reloaded, and a message names the file.
- A tab with unsaved changes asks: Keep mine keeps your text (a later save overwrites the file without asking again), Reload from disk takes the file.
- A deleted file's tab stays open as unsaved; saving it writes the file again.
- A file replaced by one too big for the editor is not read: the tab keeps its text and Penwick offers the viewers.

Settings > Files turns autosave on: every few minutes, and if you like whenever the window loses the focus, files with unsaved changes are saved again. Autosave never saves over a file another program changed, and leaves tabs without a file alone.

## Git: the last commit, and the open files {#gitinfo}

In a git repository the status line shows the branch, and View > Compare with the last commit shows what you changed in the document since then.

## Git {#git}

View > Source control (Ctrl+Alt+G) lists the open files with their git state. Penwick reads the repository; committing is left to git itself.

## Editor engine, folding and completion {#engine}

The editor folds blocks (Ctrl+Alt+F, or click the arrows in the gutter), completes words of the document and the language after two letters (Ctrl+Space at any time), and supports several cursors. Config > Classic editor engine switches to the simpler engine of older Penwick versions, which has none of these.

## Find in files {#findfiles}

Search > Find in files (Ctrl+Shift+F) searches the files of a folder, by name filters, optionally in sub-folders and honouring .gitignore. Results list every matching line; click one to open the file there, or step through them with the next and previous result commands.

## Encodings and line endings {#encodings}

Penwick reads UTF-8, UTF-16 with or without a byte-order mark, Windows-1252 and many other encodings, and detects the common ones. Encoding > Reopen with encoding reads the file again when accents look wrong; Convert to encoding changes how it is saved. The line endings (Windows, Unix, classic Mac) are kept as they were and can be converted in the same menu or from the status line. A file saved without an edit is written back exactly as it was read, byte for byte, even when its line endings are mixed or some of its bytes are not valid in its encoding (clean-ups that an EditorConfig file asks for still apply to ordinary text); once edited, it is saved in its encoding with one kind of line ending.

## EditorConfig {#editorconfig}

When a folder holds .editorconfig files, Penwick takes the indentation, tab width, line endings, encoding and clean-ups on save (trailing spaces, the final line break) from them. Config > Use .editorconfig files turns it off.

## File history {#history}

Before Penwick saves over a file it keeps the version that was on disk. Files > File history shows the kept versions of the document; compare one with the text or restore it. Settings > Files sets how many are kept.

## Compare {#compare}

View > Compare with another tab, with the file on disk or with a kept version shows two texts side by side with the changes marked. The marks and the counts read from the left side, your text, to the right one: a line only your text has is marked as removed, a line only the right side has as added. Alt+F5 and Shift+Alt+F5 go to the next and previous change; changes can be copied from one side to the other.

## Markdown preview {#preview}

View > Markdown preview (Ctrl+Shift+V) shows the Markdown document as it will look, beside the text, and follows your typing.

## Huge-file viewer {#hugefile}

Files > Open in the huge-file viewer shows a file of any size at once, read-only, a page of about 2 MB at a time. It counts the lines in the background, so line numbers, the slider and Go to line work on files of many gigabytes.

- Alt+PageDown and Alt+PageUp turn the pages; the buttons go to the start and the end.
- Type a line number in the Line box and press Enter; a line not counted yet is waited for.
- The find box searches the whole file forward (Enter or F3) or backward (Shift+Enter or Shift+F3), with match case and regular expressions; Stop ends a long search.
- A log file that grows while its end is shown gets the new lines added.

## Hex viewer {#hex}

Files > View as hex (Ctrl+H) shows any file as a hex dump: offsets, bytes and the printable characters. Rows are as wide as the window allows. Type an offset (decimal, or hexadecimal after 0x) to go there. Select bytes with the mouse, Shift+click to extend the selection (also on another page), and copy them as hex or as text.

## Table view (CSV / TSV) {#table}

View > Table view (Ctrl+Alt+V) shows the document as a table. The delimiter is detected or chosen; the first row can name the columns. Click a column's title to sort by it (numbers sort as numbers), type in the filter to keep matching rows, and copy the rows as shown as TSV or CSV.

## Text tools {#texttools}

Tools > Text tools (Ctrl+Alt+T) converts the selection or the document: encode and decode Base64, URLs and HTML entities, hashes, counts and more.

## Tools menu {#tools}

Tools > Run a command (F5) runs a command line on the current file; Manage tools keeps your own commands in the menu.

## Settings {#settings}

Config > Settings (Ctrl+,) holds every preference by section: the editor, files, appearance, keys and the system. Changes apply at once; each section has its own reset.

## Skin designer {#designer}

Config > Skin designer makes your own skin: pick the colours of the interface and of the syntax, watch them in a preview, and save. Penwick warns when text would be hard to read on its background.

## Skin gallery {#gallery}

Config > Skin gallery lists more skins to install.

## Skins, bright and dark {#skins}

Config > Choose skin (F10) changes the colours. Every skin has a bright and a dark form; Ctrl+Alt+D switches between them.

## Font and zoom {#zoom}

Ctrl+Alt+= and Ctrl+Alt+- change the editor's font size, Ctrl+Alt+0 resets it. Ctrl+= and Ctrl+- zoom the whole window, Ctrl+0 goes back to 100 %, and Ctrl with the mouse wheel does the same.

## Interface language {#language}

The language button at the top (or Config > Interface language) switches the interface between eleven languages; Penwick restarts in that language and your tabs come back.

## Shortcut presets {#presets}

Config > Shortcut preset chooses the keys of Penwick, of Notepad++ or of VS Code. Your own changes stay on top of the preset.

## Coming from Notepad++ {#notepad}

Choose the Notepad++ shortcut preset, and import your theme with Config > Import theme from Notepad++. The menus are arranged much alike: Lines, Encoding and Language hold what you know from there.

## Keyboard shortcuts {#keys}

Help > Help and shortcuts (F1) lists every command with its keys by menu. Config > Edit keyboard shortcuts changes them: each command id maps to a list of key combinations; remove a command to restore its default.

## File associations and updates {#assoc}

On Windows, Config > File associations makes Penwick the program that opens text and code files, per user and without administrator rights; the previous programs are kept and can be restored there. Once per start Penwick asks its web site whether a newer version exists and shows it with its notes; nothing is stored about it.

## Portable mode {#portable}

A file named portable.dat next to the program makes Penwick keep its settings, session and history in a data folder next to it, so it runs from a USB stick. The status line and the about box say when it runs portable.

## Getting help {#help}

F1 shows the shortcuts, Shift+F1 this guide. Help > Visit the web site opens [the Penwick site](https://penwick.tramsel.app) with news and downloads.
`;
