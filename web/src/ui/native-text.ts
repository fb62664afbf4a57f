import { currentLang } from './i18n';

// Failure messages of the native side's machine queries and desktop parts come in English only. The page shows
// the ones it knows in Japanese when that is its language; an unknown message stays as sent,
// which is better than no reason at all.

const JA: Array<[RegExp, string]> = [
  [/^The service manager of this machine cannot be read\.$/, 'このマシンのサービスマネージャーを読み取れません。'],
  [/^systemd is not the service manager of this machine \(it runs (.+)\)\.$/, 'このマシンのサービスマネージャーは systemd ではありません（$1 が動作しています）。'],
  [/^The hardware of this machine cannot be read \(\/proc is not available\)\.$/, 'このマシンのハードウェアを読み取れません（/proc を利用できません）。'],
  [/^The drives' health is not available on this machine\.$/, 'このマシンではドライブの状態を取得できません。'],
  [/^apt is not available on this machine: (.*)$/s, 'このマシンでは apt を利用できません: $1'],
  [/^power-profiles-daemon gave no profile list\.$/, 'power-profiles-daemon がプロファイルの一覧を返しませんでした。'],
  [/^power-profiles-daemon is not running\.$/, 'power-profiles-daemon が動作していません。'],
  [
    /^This machine offers no power profiles \(neither power-profiles-daemon nor a firmware profile\)\.$/,
    'このマシンには電源プロファイルがありません（power-profiles-daemon もファームウェアのプロファイルもありません）。',
  ],
  [/^Unknown power profile: (.*)$/s, '不明な電源プロファイルです: $1'],
  [/^Changing the firmware's power profile needs administrator rights\.$/, 'ファームウェアの電源プロファイルを変更するには管理者権限が必要です。'],
  [/^Invalid power profile name\.$/, '電源プロファイルの名前が正しくありません。'],
  [/^No battery data \(desktop or WMI unavailable\)\.$/, 'バッテリーの情報がありません（デスクトップ PC か、情報を読み取れません）。'],
  [/^No battery was found on this machine\.$/, 'このマシンにバッテリーは見つかりませんでした。'],
  [/^The battery report could not be written: (.*)$/s, 'バッテリーレポートを書き込めませんでした: $1'],
  [/^No battery report has been written yet\.$/, 'バッテリーレポートはまだ作成されていません。'],
  [/^Tavro runs in browser mode here, without windows of its own on the desktop\.$/, 'ここでは Tavro はブラウザーモードで動いており、デスクトップに自分のウィンドウを持ちません。'],
  [/^no display$/, 'ディスプレイがありません'],
  [
    /^this desktop session \(Wayland\) does not let an application place a window or keep it above the others$/,
    'このデスクトップセッション（Wayland）では、アプリがウィンドウを配置したり最前面に保ったりできません',
  ],
];

export function nativeText(message: string): string {
  if (currentLang() !== 'ja') return message;
  for (const [pattern, ja] of JA) {
    if (pattern.test(message)) return message.replace(pattern, ja);
  }
  return message;
}
