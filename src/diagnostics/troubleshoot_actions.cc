/*
 * Keeps the fixed list of troubleshooting actions and starts the desktop programs that carry some
 * of them out. Two tables share the action id as their key: CATALOGUE holds the texts and the
 * safety level, COUNTERPARTS the candidate programs. An id in both runs here, while an id in
 * CATALOGUE alone belongs to a page of the application. Describing an action and executing it both
 * go through command_for, so what is shown as available and what is started follow the same
 * lookup. The lookup is repeated on each call and its result is not kept.
 */
#include "diagnostics/troubleshoot_actions.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace tavro::diagnostics {

namespace {

// The values are positional: id, safety, en, ja, risk_en, risk_ja, page. An entry with an empty
// page needs an entry of the same id in COUNTERPARTS, otherwise execute_action answers that a
// specific page must handle it.
const std::vector<CatalogueAction> CATALOGUE{
    {"clean_temp", "confirm", "Clean temporary and cache files", "一時ファイルとキャッシュを削除",
     "Removes cached data that apps may rebuild. Browser sessions stay intact.", "キャッシュデータを削除。ブラウザセッションは保持されます。",
     "storage"},
    {"organize_files", "confirm", "Organize Downloads folder into categories", "ダウンロードフォルダをカテゴリ別に整理",
     "Moves files into subfolders. Nothing is deleted. An undo log is saved.",
     "ファイルをサブフォルダに移動。何も削除されません。元に戻すログが保存されます。", "organize"},
    {"remove_empty_folders", "confirm", "Remove empty folders", "空のフォルダを削除",
     "Deletes only truly empty directories. Parent folders are not affected.", "完全に空のディレクトリのみ削除。親フォルダには影響しません。",
     "insights"},
    {"open_task_manager", "low_risk", "Open the system monitor to manage processes", "システムモニターを開いてプロセスを管理",
     "Opens the desktop's own system monitor. No changes made.", "デスクトップのシステムモニターを開きます。変更は行いません。", ""},
    {"open_disk_cleanup", "low_risk", "Open the disk usage analyzer", "ディスク使用量アナライザーを開く",
     "Opens a view of what uses the disk. You choose what to remove.", "ディスクの使用状況を表示します。削除対象は自分で選択。", ""},
    {"open_event_viewer", "low_risk", "Open the system log viewer", "システムログビューアーを開く",
     "Opens the desktop's log viewer. Read-only.", "デスクトップのログビューアーを開きます。読み取り専用。", ""},
    {"check_updates", "low_risk", "Open the software updater", "ソフトウェアの更新を開く",
     "Opens the software updater to check for updates. You decide what to install.",
     "ソフトウェアの更新を開いて確認。インストールするかは自分で決定。", ""},
    {"run_sfc", "confirm", "Verify installed system files (dpkg --verify)", "インストール済みシステムファイルを検証 (dpkg --verify)",
     "Checks the files of every installed package against their recorded checksums in a terminal window. Requires "
     "admin: the administrator password is asked for through pkexec. Takes 5-15 minutes. Reports only; nothing is changed.",
     "インストール済みパッケージのファイルをチェックサムと照合（ターミナルで実行）。管理者権限が必要: pkexecでパスワードを確認します。"
     "5-15分かかります。報告のみで変更は行いません。",
     ""},
};

// None of these ids is in CATALOGUE; listing them gives them their own refusal instead of "Unknown
// action." The size is written out, so removing a name without lowering the 8 leaves an empty
// element, and an empty id would then count as prohibited.
constexpr std::array<std::string_view, 8> PROHIBITED{
    "alter_drivers", "reset_windows", "modify_registry", "disable_firewall",
    "disable_antivirus", "delete_system_files", "execute_arbitrary_command", "terminate_critical_process"};

struct Program {
  std::string_view name;
  // One element per argument, which keeps the run_sfc script whole as the single string that sh -c
  // expects.
  std::vector<std::string> args;
};

// Ties an action id to its programs, in order of preference. The missing texts serve both
// unavailable(), which returns the two languages, and execute_action, which returns the English
// one as its error.
struct Counterpart {
  std::string_view id;
  std::string_view action;  // the word of the result: a fixed identifier, not a label
  std::vector<Program> programs;
  std::string_view missing_en, missing_ja;
};

// The programs that play each part on a Linux desktop, the first installed one wins.
const std::vector<Counterpart> COUNTERPARTS{
    {"open_task_manager", "opened_task_manager",
     {{"gnome-system-monitor", {}}, {"plasma-systemmonitor", {}}, {"ksysguard", {}}, {"mate-system-monitor", {}},
      {"xfce4-taskmanager", {}}, {"lxtask", {}}},
     "No system monitor is installed (such as gnome-system-monitor or plasma-systemmonitor).",
     "システムモニター（gnome-system-monitor など）がインストールされていません。"},
    {"open_disk_cleanup", "opened_disk_cleanup",
     {{"baobab", {}}, {"filelight", {}}, {"qdirstat", {}}, {"k4dirstat", {}}},
     "No disk usage analyzer is installed (such as baobab or filelight).",
     "ディスク使用量アナライザー（baobab など）がインストールされていません。"},
    {"open_event_viewer", "opened_event_viewer",
     {{"gnome-logs", {}}, {"ksystemlog", {}}},
     "No log viewer is installed (such as gnome-logs or ksystemlog).",
     "ログビューアー（gnome-logs など）がインストールされていません。"},
    {"check_updates", "opened_windows_update",
     {{"gnome-software", {"--mode=updates"}}, {"plasma-discover", {"--mode", "update"}}, {"update-manager", {}},
      {"mintupdate", {}}},
     "No software updater is installed (such as gnome-software or plasma-discover).",
     "ソフトウェア更新ツール（gnome-software など）がインストールされていません。"},
    // A terminal that stays open with the findings, the password asked for by pkexec. The
    // script is fixed text: nothing of the user's reaches it.
    {"run_sfc", "launched_sfc",
     {{"x-terminal-emulator",
       {"-e", "sh", "-c", "pkexec dpkg --verify; echo; echo 'Check finished. Press Enter to close.'; read _"}}},
     "Verifying system files needs pkexec (administrator rights), dpkg and a terminal, and one of them is missing.",
     "システムファイルの検証には pkexec（管理者権限）、dpkg、ターミナルが必要ですが、いずれかがありません。"},
};

// Null means that no program here plays the part: either a page carries the action out or the id
// is unknown. Callers that must tell these apart ask find_action first.
const Counterpart* counterpart_of(std::string_view id) {
  for (const Counterpart& c : COUNTERPARTS)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

const std::vector<CatalogueAction>& action_catalogue() { return CATALOGUE; }

// The pointer refers into the constant CATALOGUE, so callers neither free it nor need to copy the
// entry.
const CatalogueAction* find_action(std::string_view id) {
  for (const CatalogueAction& a : CATALOGUE)
    if (a.id == id) return &a;
  return nullptr;
}

bool is_prohibited_action(std::string_view id) {
  return std::find(PROHIBITED.begin(), PROHIBITED.end(), id) != PROHIBITED.end();
}

// An empty result covers two cases, an id without a counterpart and a counterpart whose programs
// are not installed. Both callers therefore look at counterpart_of themselves before they read it
// as "not installed".
std::optional<std::vector<std::string>> TroubleshootActions::command_for(std::string_view id) const {
  const Counterpart* c = counterpart_of(id);
  if (!c) return std::nullopt;
  // The candidate list of run_sfc names only the terminal. pkexec and dpkg appear inside the
  // script text, where the loop below cannot see them, so they are looked up here.
  if (id == "run_sfc" && (!launch_.find_on_path("pkexec") || !launch_.find_on_path("dpkg"))) return std::nullopt;
  for (const Program& p : c->programs) {
    if (!launch_.find_on_path(std::string(p.name))) continue;
    // The program name goes first and its arguments follow. With plasma-discover as the only
    // updater installed, check_updates gives {"plasma-discover", "--mode", "update"}.
    std::vector<std::string> command{std::string(p.name)};
    command.insert(command.end(), p.args.begin(), p.args.end());
    return command;
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> TroubleshootActions::unavailable(std::string_view id) const {
  const Counterpart* c = counterpart_of(id);
  // An unknown id also ends here with an empty result, which reads as available. get_action_info
  // rules that out by calling find_action first.
  if (!c || command_for(id)) return std::nullopt;  // page actions are always there
  return std::pair{std::string(c->missing_en), std::string(c->missing_ja)};
}

Json TroubleshootActions::get_action_info(std::string_view id) const {
  const CatalogueAction* a = find_action(id);
  if (!a) return nullptr;
  // requires_confirmation is derived from safety and not stored: "confirm" gives true, as for
  // clean_temp, and "low_risk" gives false, as for open_task_manager.
  Json info{{"id", a->id},           {"safety", a->safety},   {"en", a->en},      {"ja", a->ja},
            {"risk_en", a->risk_en}, {"risk_ja", a->risk_ja}, {"page", a->page},  {"requires_confirmation", a->safety == "confirm"}};
  const auto missing = unavailable(id);
  info["available"] = !missing;
  if (missing) {
    info["unavailable_en"] = missing->first;
    info["unavailable_ja"] = missing->second;
  }
  return info;
}

// The checks run from the most general refusal to the most local one: prohibited, unknown, left to
// a page, not installed, failed to start. Each has its own error text, so changing their order
// changes which message an id gets.
Json TroubleshootActions::execute_action(std::string_view id) {
  if (is_prohibited_action(id)) return Json{{"ok", false}, {"error", "This action is prohibited for safety reasons."}};
  const CatalogueAction* a = find_action(id);
  if (!a) return Json{{"ok", false}, {"error", "Unknown action."}};
  const Counterpart* c = counterpart_of(id);
  if (!c) return Json{{"ok", false}, {"error", "Action '" + std::string(id) + "' must be handled by a specific page."}};
  const auto command = command_for(id);
  if (!command) return Json{{"ok", false}, {"error", std::string(c->missing_en)}};
  // Skipping the first element is valid because command_for never returns an empty command; its
  // first element is the program name.
  const std::vector<std::string> args(command->begin() + 1, command->end());
  // Success means that the program was started, not that its work is done. For run_sfc the
  // findings appear only in the terminal and do not come back in this result.
  if (auto started = launch_.start_detached(command->front(), args); !started)
    return Json{{"ok", false}, {"error", started.error().message}};
  Json result{{"ok", true}, {"action", c->action}};
  if (id == "run_sfc")
    result["note"] = "An administrator prompt will appear. The check takes 5-15 minutes; its findings stay in the terminal window.";
  return result;
}

}  // namespace tavro::diagnostics
