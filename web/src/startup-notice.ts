import './styles/startup-notice.css';

import { AgentAPI } from './bridge/shim';
import { h } from './ui/dom';
import { icon } from './ui/icons';
import { tr, type Text } from './ui/i18n';

// What the native side tells the user once, at the page's first look: today, that the database
// was damaged, moved aside and replaced by a fresh one. The native side hands the notice out
// only once (take_startup_notice), so it is shown here until the user closes it.

interface DamagedDatabase {
  kind: 'database_damaged';
  reason: string;
  moved_to: string;
  settings_kept: number;
}

const T = {
  title: { en: 'Tavro started with a fresh database', ja: 'Tavro は新しいデータベースで起動しました' },
  body: {
    en: 'The database file was damaged ({reason}), so it was moved aside and a new one was started. The scan history and remembered facts start over; {kept} settings were carried over.',
    ja: 'データベースファイルが破損していたため（{reason}）、別名で退避して新しいデータベースを作成しました。スキャン履歴と記憶した情報は新しく始まります。設定は {kept} 件を引き継ぎました。',
  },
  where: { en: 'The damaged file is kept at:', ja: '破損したファイルの保存先:' },
  close: { en: 'Close', ja: '閉じる' },
} satisfies Record<string, Text>;

function isDamagedDatabase(value: unknown): value is DamagedDatabase {
  const v = value as Partial<DamagedDatabase> | null;
  return !!v && v.kind === 'database_damaged' && typeof v.moved_to === 'string';
}

export async function showStartupNotice(): Promise<void> {
  let notice: unknown = null;
  try {
    notice = await AgentAPI.take_startup_notice();
  } catch {
    return; // an older backend without notices
  }
  if (!isDamagedDatabase(notice)) return;
  const card = h(
    'div',
    { class: 'startup-notice', id: 'startup-notice', role: 'alert' },
    h('span', { class: 'startup-notice-icon' }, icon('alert', 20)),
    h(
      'div',
      { class: 'startup-notice-body' },
      h('strong', null, tr(T.title)),
      h(
        'p',
        null,
        tr(T.body)
          .replace('{reason}', notice.reason)
          .replace('{kept}', String(notice.settings_kept ?? 0)),
      ),
      h('p', { class: 'muted' }, tr(T.where), ' ', h('code', { class: 'startup-notice-path' }, notice.moved_to)),
    ),
    h('button', { class: 'button button-small', type: 'button', 'data-action': 'close-notice', onclick: () => card.remove() }, tr(T.close)),
  );
  // Beside the frame, not in it: the frame is built again when the language changes.
  document.body.append(card);
}
