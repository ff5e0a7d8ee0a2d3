// The Help menu on the hub: the about box, the shortcut help, the guide,
// the web site, and the once-per-start update check with its popup.
import { tr } from './i18n.js';
import { el, showDialog, errorText } from './kit.js';
import { isNative, invoke, nativeInfo } from './native.js';
import { onDemand } from './ondemand.js';

export const APP_VERSION = '1.17.1';
export const SITE_URL = 'https://penwick.tramsel.app';
export const DOWNLOAD_PAGE_URL = SITE_URL + '/index.html#download';
const HELP_MENUS = ['Files', 'Edit', 'Search', 'View', 'Language', 'Config', 'Help'];

const loadGuide = onDemand('guide', () => import('./guide.js'));

/** Release notes as at most 12 trimmed, non-empty lines. */
export function splitNotes(notes) {
  let list;
  if (Array.isArray(notes)) list = notes.filter((n) => typeof n === 'string');
  else if (typeof notes === 'string') list = notes.split('\n');
  else return [];
  return list.map((s) => s.trim()).filter(Boolean).slice(0, 12);
}

export const helpFeature = {
  helpActions() {
    const A = this;
    return {
      help: () => A.showHelp(), about: () => A.infoBox(), website: () => A.visitSite(),
      guide: async () => { const m = await loadGuide(); await m.openGuide((url) => A.openUrlShown(url)); },
    };
  },

  /** Opens a web address in the default browser; failures reach the caller. */
  async openUrl(url) {
    if (isNative()) return invoke('sys_open_url', { url });
    window.open(url, '_blank', 'noopener');
  },
  async openUrlShown(url) {
    try { await this.openUrl(url); } catch (e) { this.toast(errorText(e), 'error'); }
  },
  visitSite() { return this.openUrlShown(SITE_URL); },

  infoBox() {
    let p = null;
    const site = el('button', { cls: 'btn primary site-btn', attrs: { type: 'button' }, on: { click: () => { p?.close(true); this.visitSite(); } } },
      el('span', { html: '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor"/><path d="M1.5 8h13M8 1.5c-3 3.5-3 9.5 0 13M8 1.5c3 3.5 3 9.5 0 13" fill="none" stroke="currentColor"/></svg>' }),
      ' ' + tr('Visit the web site') + ' ', el('span', { cls: 'site-url', text: new URL(SITE_URL).host }));
    const body = el('div', { cls: 'about' },
      el('img', { cls: 'about-logo', attrs: { src: './icon.svg', alt: '' } }),
      el('div', { cls: 'about-name', text: 'Penwick' }),
      el('div', { cls: 'about-ver muted', text: tr('Version {v}', { v: APP_VERSION }) }),
      el('div', { cls: 'about-desc', text: tr('A fast, professional, skinnable text and code editor.') }),
      el('div', { cls: 'about-desc muted', text: tr('Runs on Windows, macOS and Linux, as a desktop program or in a browser.') }),
      nativeInfo()?.portable ? el('div', { cls: 'about-desc muted', text: tr('Portable mode: settings, session and history are kept in a data folder next to the program.') }) : null,
      site);
    p = showDialog(tr('About Penwick'), body, { cls: 'about-dlg', buttons: [{ label: tr('Close'), value: true }] });
    return p;
  },

  showHelp() {
    const parts = [el('p', { cls: 'muted', text: tr('Everything works from the keyboard. Shortcuts can be changed in Config > Edit keyboard shortcuts.') })];
    for (const menu of HELP_MENUS) {
      const cmds = this.commands.filter((c) => c.menu === menu);
      if (!cmds.length) continue;
      parts.push(el('h3', { text: tr(menu) }));
      parts.push(el('table', { cls: 'keys' }, cmds.map((c) => {
        const keys = this.keymap.keysFor(c.id);
        return el('tr', {}, el('td', { cls: 'k', text: keys.length ? keys.join('  /  ') : '-' }), el('td', { text: c.title }));
      })));
    }
    // The list takes the focus, so the arrows and Page Down scroll it as they do the guide.
    const list = el('div', { cls: 'help', attrs: { tabindex: '0' } }, parts);
    return showDialog(tr('Penwick help'), list, { cls: 'wide-ish', focus: () => list, buttons: [{ label: tr('OK'), value: true, primary: true }] });
  },

  // --- update check --------------------------------------------------------------

  initUpdate() {
    this.updateAsked = false;
    this.updateInfo = null;
    this.updateWarned = false;
    this.updateTimer = 0;
    this.cleanups.push(() => clearTimeout(this.updateTimer));
  },
  async checkForUpdates(n = 0) {
    if (this.updateWarned) return;
    if (!this.updateAsked) {
      this.updateAsked = true;
      try { this.updateInfo = await invoke('app_check_update'); } catch { return; }
    }
    if (!this.updateInfo?.newer) return;
    if (document.querySelector('.overlay') && n < 20) {
      clearTimeout(this.updateTimer);
      this.updateTimer = setTimeout(() => this.checkForUpdates(n + 1), 15_000);
      return;
    }
    this.updateWarned = true;
    await this.showUpdatePopup(this.updateInfo);
  },
  async showUpdatePopup(info) {
    const address = info.url || DOWNLOAD_PAGE_URL;
    const lines = splitNotes(info.notes);
    const link = el('a', { cls: 'upd-url', text: address, attrs: { href: address, title: tr('Download') } });
    link.addEventListener('click', (e) => { e.preventDefault(); this.openUrlShown(address); });
    const body = el('div', { cls: 'update' },
      el('div', { cls: 'upd-title', text: tr('Penwick {v} is available', { v: info.latest }) }),
      el('div', { cls: 'muted', text: tr('You have {c}. The download page has the new version.', { c: info.current }) }),
      lines.length ? el('ul', { cls: 'upd-notes' }, lines.map((l) => el('li', { text: l }))) : null,
      el('div', { cls: 'upd-link' }, el('span', { cls: 'muted', text: tr('Download') + ':' }), ' ', link));
    const v = await showDialog(tr('Update available'), body, { cls: 'upd-dlg', buttons: [
      { label: tr('Download the new version'), value: 'download', primary: true }, { label: tr('Cancel'), value: 'cancel' }] });
    if (v === 'download') await this.openUrlShown(address);
  },
};
