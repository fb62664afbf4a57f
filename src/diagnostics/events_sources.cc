// The sources a user of a Linux desktop meets in the journal, and what each usually means.
#include "diagnostics/events_sources.h"

#include <array>

#include "base/text.h"

namespace tavro::diagnostics {

namespace {

// One row of the ordered table below. The array size there must change together with the rows: a
// size too large would leave rows with an empty pattern, which find matches in every source, so
// the fallbacks would never be reached.
struct KnownSource {
  // Must be lowercase, because explain_source lowers only the source. It may match anywhere in the
  // name, so "systemd-journal" also covers "systemd-journald".
  std::string_view pattern;
  std::string_view en;
  std::string_view ja;
};

// In order: the first row whose pattern occurs in the source explains it, so the specific
// services come before "systemd" and "kernel".
constexpr std::array<KnownSource, 33> KNOWN_SOURCES{{
    {"systemd-coredump", "An app crashed and the system saved a crash dump. If it keeps happening, update or reinstall that app.",
     "アプリがクラッシュし、クラッシュダンプが保存されました。頻発する場合は更新または再インストール。"},
    {"shutdown", "Your PC lost power or stopped without an orderly shutdown (not a clean shutdown).",
     "PCが突然電源喪失または正常な手順を経ずに停止しました。"},
    {"systemd-oomd", "Memory ran low and the system closed an app to keep working. Close some apps or add memory.",
     "メモリ不足のため、システムがアプリを終了しました。アプリを減らすかメモリを増設。"},
    {"systemd-logind", "Sign-in sessions, sleep or the power button logged an event. Rarely a real problem.",
     "サインイン・スリープ・電源ボタンのイベント。通常は問題ありません。"},
    {"systemd-resolved", "Looking up a web address (DNS) failed. Usually a network or router hiccup.",
     "名前解決(DNS)に失敗。ネットワークかルーターの一時的な問題。"},
    {"systemd-timesyncd", "The PC's clock couldn't sync with the internet time server.", "PCの時刻をインターネットと同期できません。"},
    {"chrony", "The PC's clock couldn't sync with the internet time server.", "PCの時刻をインターネットと同期できません。"},
    {"systemd-journal", "The event-log service itself had a hiccup. Rarely a real problem.",
     "イベントログサービス自体に問題。通常は問題ありません。"},
    {"systemd-udevd", "A device was plugged in or its driver set up. Only act if a device isn't working.",
     "デバイスの接続またはドライバーの設定。実際に機器が動かない場合のみ対応。"},
    {"systemd", "A background service failed to start or stopped. Usually recovers on its own.",
     "バックグラウンドサービスの起動失敗または停止。多くの場合は自動復旧します。"},
    {"xorg", "The display server reported a problem. If the screen froze or flickered, update the graphics driver.",
     "ディスプレイサーバーの問題。画面が固まる・ちらつく場合はグラフィックドライバーを更新。"},
    {"xwayland", "The display server for older apps reported a problem. Usually harmless.",
     "旧来のアプリ用ディスプレイサーバーの問題。通常は無害。"},
    {"gnome-shell", "The desktop shell logged a problem, often from an extension. Restart it if the desktop misbehaves.",
     "デスクトップシェルの問題（拡張機能が原因のことが多い）。動作がおかしい場合は再起動。"},
    {"plasmashell", "The desktop shell logged a problem, often from a widget. Restart it if the desktop misbehaves.",
     "デスクトップシェルの問題（ウィジェットが原因のことが多い）。動作がおかしい場合は再起動。"},
    {"kwin", "The window manager logged a problem. Usually harmless unless windows misbehave.",
     "ウィンドウマネージャーの問題。ウィンドウに異常がなければ通常は無害。"},
    {"mutter", "The window manager logged a problem. Usually harmless unless windows misbehave.",
     "ウィンドウマネージャーの問題。ウィンドウに異常がなければ通常は無害。"},
    {"networkmanager", "A network connection event (connected, disconnected, or lost signal).",
     "ネットワーク接続のイベント（接続・切断・信号喪失）。"},
    {"wpa_supplicant", "A Wi-Fi connection event (connected, disconnected, or lost signal).", "Wi-Fi接続のイベント（接続・切断・信号喪失）。"},
    {"dhclient", "The PC had trouble getting an IP address from your router.", "ルーターからのIPアドレス取得に問題。"},
    {"pipewire", "The sound system logged a problem. If sound stopped, reconnect the device or sign in again.",
     "サウンドシステムの問題。音が出ない場合は機器を再接続するか再サインイン。"},
    {"wireplumber", "The sound system logged a problem. If sound stopped, reconnect the device or sign in again.",
     "サウンドシステムの問題。音が出ない場合は機器を再接続するか再サインイン。"},
    {"pulseaudio", "The sound system logged a problem. If sound stopped, reconnect the device or sign in again.",
     "サウンドシステムの問題。音が出ない場合は機器を再接続するか再サインイン。"},
    {"bluetoothd", "A Bluetooth device had trouble connecting. Try pairing it again.", "Bluetooth機器の接続に問題。再ペアリングを試してください。"},
    {"packagekit", "The software updater logged an event — download, install, or error.",
     "ソフトウェア更新のイベント（ダウンロード・インストール・エラー）。"},
    {"dpkg", "A software package was installed, upgraded or removed — or failed to be.",
     "パッケージのインストール・更新・削除（またはその失敗）。"},
    {"apt", "A software update or install event from the package manager.", "パッケージマネージャーによる更新・インストールのイベント。"},
    {"snapd", "The Snap package service logged an event. Snap apps update themselves in the background.",
     "Snapパッケージサービスのイベント。Snapアプリはバックグラウンドで自動更新されます。"},
    {"flatpak", "A Flatpak app install or update event.", "Flatpakアプリのインストールまたは更新のイベント。"},
    {"gnome-session", "Your desktop session logged a problem while starting or ending.", "デスクトップセッションの開始・終了時に問題。"},
    {"gdm", "The sign-in screen ran into trouble.", "サインイン画面で問題発生。"},
    {"polkit", "A request for administrator rights was logged. Not necessarily a problem.",
     "管理者権限の要求が記録されました。問題とは限りません。"},
    {"smartd", "The drive's own health check reported a problem. Back up important files soon.",
     "ドライブの自己診断で問題。早めに重要なファイルをバックアップ。"},
    {"kernel", "A low-level system (kernel) component logged an issue. Watch for a pattern.",
     "カーネル（システムの中核）のイベント。頻発に注意。"},
}};

// A broader guess for sources that no known row matches: one explanation shared by up to four
// words.
struct Fallback {
  // Lowercase, like the patterns above. Rows with fewer than four words leave the remaining slots
  // as empty views, which the search has to skip.
  std::array<std::string_view, 4> words;
  std::string_view en;
  std::string_view ja;
};

// Order matters here as well. "my-network-daemon" contains both "daemon" and "network" and gets
// the background service text, because that row comes first.
constexpr std::array<Fallback, 8> FALLBACKS{{
    {{"driver"}, "A device driver reported a problem. Only act if a device isn't working.",
     "デバイスドライバの問題。実際に機器が動かない場合のみ対応。"},
    {{"service", "daemon"}, "A background service had a problem. Usually recovers on its own.",
     "バックグラウンドサービスの問題。通常は自動復旧。"},
    {{"network", "net", "wlan", "dhcp"}, "A networking event — connection, disconnect, or routing hiccup.", "ネットワーク関連のイベント。"},
    {{"security", "auth", "sudo"}, "A security or sign-in event was recorded. Not necessarily an attack.",
     "セキュリティまたはサインインのイベント。攻撃とは限りません。"},
    {{"update", "upgrade"}, "Software update activity was logged.", "ソフトウェア更新の活動が記録されました。"},
    {{"install", "setup", "package"}, "A software install or uninstall event.", "ソフトウェアのインストール/アンインストールのイベント。"},
    {{"power", "battery", "upower"}, "A power or battery event — sleep, wake, or power loss.",
     "電源またはバッテリーのイベント（スリープ・復帰・電源喪失）。"},
    {{"kernel"}, "A low-level system event. Only concerning if it repeats.", "システム中核のイベント。頻発する場合のみ注意。"},
}};

// The source as a reader would say it: "systemd-" dropped, dashes and underscores as blanks.
std::string short_name(std::string_view source) {
  std::string s(source);
  // The 8 is the length of "systemd-". Each pass shortens the string, so the loop ends once no
  // occurrence is left.
  for (std::size_t at; (at = s.find("systemd-")) != std::string::npos;) s.erase(at, 8);
  // For example, "my_app-helper" becomes "my app helper".
  for (char& c : s)
    if (c == '-' || c == '_') c = ' ';
  return s;
}

}  // namespace

// Tries the two tables in turn and ends with a generated sentence, so the caller needs no check
// for a missing explanation.
Explanation explain_source(std::string_view source) {
  // "NetworkManager" becomes "networkmanager" and so finds its row. The original spelling is kept
  // in source for the sentence at the end.
  const std::string low = ascii_lower(source);
  // Takes the first match, not the longest. "systemd-logind" reaches its own row before the
  // general one, while "systemd-networkd" has no row of its own and is explained by "systemd",
  // without ever reaching the "network" fallback.
  for (const KnownSource& k : KNOWN_SOURCES)
    if (low.find(k.pattern) != std::string::npos) return {std::string(k.en), std::string(k.ja)};
  // The empty check is essential: find reports an empty word at position 0 of any text, so without
  // it the unused slots of the first row would claim every source that gets this far.
  for (const Fallback& f : FALLBACKS)
    for (std::string_view w : f.words)
      if (!w.empty() && low.find(w) != std::string::npos) return {std::string(f.en), std::string(f.ja)};
  // Built from source rather than low, so the reader sees the name in its own letter case. An
  // empty source also ends up here and gives a sentence with an empty name.
  const std::string name = short_name(source);
  return {"System component '" + name + "' logged an event. Expand for the raw message.",
          "システムコンポーネント「" + name + "」のイベント。詳細を展開してください。"};
}

// Kernel faults and out-of-memory kills have one fixed text each and ignore the source. A core
// dump is explained by whatever logged it, so one from "systemd-coredump" gets the text about a
// crashed app.
Explanation crash_explanation(platform::CrashKind kind, std::string_view source) {
  switch (kind) {
    case platform::CrashKind::kKernelFault:
      return {"The system's kernel hit a serious fault (an oops, panic or BUG). Likely a driver or hardware issue.",
              "カーネルで重大な障害（oops・パニック・BUG）が発生。ドライバーかハードウェアの問題。"};
    case platform::CrashKind::kOomKill:
      return {"Memory ran out and the system closed a program to keep working. Close some apps or add memory.",
              "メモリが不足し、システムがプログラムを終了しました。アプリを減らすかメモリを増設。"};
    // Borrows the text of the "shutdown" row in KNOWN_SOURCES. Without that row this would fall
    // through to the generic component sentence.
    case platform::CrashKind::kUncleanShutdown: return explain_source("shutdown");
    // Leaves the switch for the lookup by source below, which also serves a value outside the
    // listed kinds.
    case platform::CrashKind::kCoreDump: break;
  }
  return explain_source(source);
}

// The levels are those of level_of_priority, not journal priorities. The crash flag matters only
// for numbers outside 1 to 5: level 0 reads "Unknown" for an event and "Error" for a crash.
Explanation level_label(int level, bool crash) {
  switch (level) {
    case 1: return {"Critical", "重大"};
    case 2: return {"Error", "エラー"};
    case 3: return {"Warning", "警告"};
    case 4: return {"Information", "情報"};
    case 5: return {"Verbose", "詳細"};
    default: return crash ? Explanation{"Error", "エラー"} : Explanation{"Unknown", "不明"};
  }
}

}  // namespace tavro::diagnostics
