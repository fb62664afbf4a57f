// The phrase table of the chat, in the order it is tried: the first matching row wins.
//
// Patterns run on the lower-cased, trimmed message. `\s`, `\w`, `\d` and `\b` are Unicode; `.`
// never crosses a line break, which is what keeps "find and open X" on one line a search.
#include "assistant/intents.h"

namespace tavro::assistant {

// Specific rows must stay above general ones: "open report.pdf" is taken by row 64 and "open
// downloads" by row 75, though row 78, open_app, would match both. A new row shifts the row number
// match_intent reports for those after it. INTENT_ROW_COUNT must equal the number of rows, as a
// surplus entry would have an empty pattern, which matches any message. Rows 59-63 accept the same
// phrasings as title_patterns; a phrasing added only here makes extract_name return the whole
// message. Alternatives outside a group split the entire pattern, including its anchors.
const std::array<IntentRow, INTENT_ROW_COUNT> INTENT_TABLE{{
    // 1-13: pages of the main window.
    {R"((?:go to|navigate to|take me to|show me the|open|show)\s+(?:the\s+)?(?:dashboard|overview|home)\b)", "nav", "overview"},
    {R"(%NAV%\s+(?:me\s+)?(?:the\s+)?(?:storage|disk)\s*(?:page|tab|section)?$)", "nav", "storage"},
    {R"(%NAV%\s+(?:the\s+)?(?:monitor|system monitor|performance)\b)", "nav", "monitor"},
    {R"(%NAV%\s+(?:the\s+)?(?:startup|startup apps)\b)", "nav", "startup"},
    {R"((?:go to|navigate to|take me to|open)\s+(?:me\s+)?(?:the\s+)?insights\b)", "nav", "insights"},
    {R"(%NAV%\s+(?:the\s+)?(?:organiz|file organiz))", "nav", "organize"},
    {R"(%NAV%\s+(?:the\s+)?(?:events|event log|windows events)\b)", "nav", "events"},
    {R"(%NAV%\s+(?:the\s+)?privacy\b)", "nav", "privacy"},
    {R"(%NAV%\s+(?:the\s+)?(?:fix|troubleshoot|diagnos))", "nav", "troubleshoot"},
    {R"(%NAV%\s+(?:the\s+)?(?:history|scan history)\b)", "nav", "history"},
    {R"(%NAV%\s+(?:the\s+)?(?:settings|preferences)\b)", "nav", "settings"},
    {R"(%NAV%\s+(?:the\s+)?(?:assistant|chat)\b)", "nav", "assistant"},
    {R"(%NAV%\s+ai\s*(?:page|tab|assistant)?\s*$)", "nav", "assistant"},
    // 14-16: greetings and thanks.
    {R"(^(?:hi|hello|hey|greetings|good\s+(?:morning|afternoon|evening)|yo|sup|howdy|hiya)[\s!?.]*$)", "greet"},
    {R"(^(?:thanks|thank you|thx|cheers|ok|okay|got it|cool|great|nice|perfect|(?:ok|okay|cool|great)\s+(?:thank|thanks|thank\s+you|got\s+it|cheers))[\s!.]*$)", "greet"},
    {R"(^(?:こんにちは|こんばんは|おはよう|ありがとう|よろしく|はじめまして|よし|わかった|了解|オッケー)[\s!。]*$)", "greet"},
    // 17-24: user memory.
    {R"(^(?:please\s+)?remember\s+(?:that\s+)?.+)", "remember_me"},
    {R"(^note\s+(?:that\s+)?.+)", "remember_me"},
    {R"(^(?:i\s*am|i'm|im)\s+(?:(?:a|an)\s+)?(?:developer|engineer|designer|student|teacher|writer|artist|gamer|data\s+scientist)[\s!?.]*$)", "remember_me"},
    {R"(^i\s+play\s+.+)", "remember_me"},
    {R"(^i\s+use\s+.+?\s+(?:daily|every day|a lot|often)[\s!?.]*$)", "remember_me"},
    {R"(^forget\s+(?:that\s+)?.+)", "forget_me"},
    {R"(^(?:please\s+)?remove\s+(?:the\s+)?(?:memory|fact)\s+.+)", "forget_me"},
    {R"(^(?:what\s+do\s+you\s+(?:know|remember)(?:\s+about\s+me)?|what(?:s|'s|\s+is)\s+in\s+(?:your\s+)?memory|show\s+(?:me\s+)?(?:your\s+)?memory|list\s+(?:your\s+)?(?:memory|memories)|what\s+have\s+you\s+learned)[\s!?.]*$)", "recall_me"},
    // 25-35: machine figures, also in Japanese.
    {R"(^(?:disk|storage|space|ディスク|ストレージ)[\s!?。]*$)", "query_disk"},
    {R"(disk\s*(?:space|usage|used|free|info))", "query_disk"},
    {R"(^(?:cpu|processor|プロセッサ)[\s!?。]*$)", "query_cpu"},
    {R"(cpu\s*(?:usage|load|percent|speed|use))", "query_cpu"},
    {R"(^(?:ram|memory|メモリ)[\s!?。]*$)", "query_ram"},
    {R"((?:ram|memory)\s*(?:usage|used|free|info))", "query_ram"},
    {R"((?:ディスク|ストレージ|空き容量|残り容量))", "query_disk"},
    {R"((?:cpu使用率|cpu|プロセッサ))", "query_cpu"},
    {R"((?:メモリ|ram|メモリ使用率))", "query_ram"},
    {R"((?:スキャン|スキャンして|診断))", "scan", {}, false},
    {R"((?:ヘルプ|使い方|コマンド))", "help"},
    // 36-40: scans.
    {R"((?:run|start|do|begin|scan)\s+(?:a\s+)?(?:full scan|full|scan)$)", "scan", {}, false},
    {R"((?:run|start|do|begin)\s+(?:a\s+)?(?:quick scan|quick|fast scan))", "scan", {}, true},
    {R"((?:begin|start)\s+scan(?:ning)?)", "scan", {}, false},
    {R"(^(?:scan|scanning)\s*(?:my\s+)?(?:pc|computer|system)?$)", "scan", {}, false},
    {R"((?:cancel|stop|abort)\s+(?:scan|scanning))", "cancel_scan"},
    // 41-48: questions about the machine and the last scan.
    {R"((?:how is|what is|show me)\s+(?:my\s+)?(?:pc|computer|system)\s*(?:health|status|score)?)", "query_health"},
    {R"((?:how much|what is my|check|show me)\s+(?:free|available|my\s+)?\s*(?:disk|storage|space))", "query_disk"},
    {R"((?:how much|what is my|check|show me)\s+(?:my\s+)?(?:ram|memory)\s*(?:usage|used)?)", "query_ram"},
    {R"((?:how much|what is my|check|show me)\s+(?:my\s+)?(?:cpu|processor)\s*(?:usage|load|speed|percent)?)", "query_cpu"},
    {R"((?:how long|since when).{0,25}(?:running|on|up|boot|started|restarted|restart))", "query_uptime"},
    {R"((?:uptime|last\s+(?:boot|restart|reboot)))", "query_uptime"},
    {R"((?:what are|show me|list|what)\s+(?:the\s+)?(?:issue|issues|problem|problems|finding|findings)(?:\s+(?:you\s+)?(?:found|detected|discovered))?)", "query_issues"},
    {R"((?:what are|show me|list)\s+(?:(?:the|my)\s+)?(?:startup|startup apps|startup programs))", "query_startup"},
    // 49-58: work of other pages, the briefing, error triage and help.
    {R"((?:run|start|show|load)\s+(?:insights|ai\s+(?:suggestion|suggestions)|suggestion|suggestions))", "get_insights"},
    {R"((?:run|start|show|do)\s+(?:diagnos|troubleshoot))", "run_diagnose"},
    {R"(^troubleshoot(?:\s+(?:my|the|this)\s+)?(?:pc|computer|system|problem|issue)?)", "run_diagnose"},
    {R"((?:clean up|cleanup|delete temp|remove temp)\s*(?:file|files)?)", "cleanup_confirm"},
    {R"((?:minimize|hide)\s+(?:the\s+)?(?:app|window|application))", "minimize_window"},
    {R"(^(?:morning\s+briefing|daily\s+briefing|what(?:s|'s|\s+is)\s+(?:up|new)\s+today|give\s+me\s+(?:the\s+)?briefing|briefing)[\s!?.]*$)", "briefing"},
    {R"(^(?:triage|explain|help\s+(?:me\s+)?(?:with|understand))\s+(?:this\s+)?(?:error|crash|exception|stack\s*trace|bsod))", "triage_error"},
    {R"(^what\s+does\s+(?:this\s+)?error\s+mean)", "triage_error"},
    {R"(^why\s+did\s+(?:my\s+)?(?:pc|computer|app|chrome|edge|teams)\s+crash)", "triage_error"},
    {R"((?:what can you do|help|commands|what do you support|what can i ask))", "help"},
    // 59-63: can this machine run a given game or program.
    {R"((?:can|will|would|does)\s+(?:my|this)\s+(?:pc|computer|laptop|machine|system)\s+(?:run|handle|play|support)\s+.+?[\s!?.]*$)", "check_pc_runs"},
    {R"((?:am\s+i|is\s+(?:my\s+)?(?:pc|laptop|computer))\s+(?:able|good|ok|okay|fine|ready)\s+to\s+(?:run|play|install)\s+.+?[\s!?.]*$)", "check_pc_runs"},
    {R"(i(?:'m|m|\s+am)?\s+(?:going\s+to|about\s+to|planning\s+to|wanna|want\s+to)\s+(?:install|download|play|try)\s+.+?[\s,!?.]*(?:is\s+(?:this|it|that).*)?$)", "check_pc_runs"},
    {R"((?:spec|specs|requirement|requirements)\s+for\s+.+?[\s!?.]*$)", "check_pc_runs"},
    {R"((?:will|would|does|can)\s+.+?\s+(?:run|work|play)\s+on\s+(?:my|this)\s+(?:pc|computer|laptop|machine|system)[\s!?.]*$)", "check_pc_runs"},
    // 64-72: files, folders and read-only system queries.
    {R"((?:find|open)\s+\S+\.\w{2,5}\s*$)", "open_file"},
    {R"((?:find|search\s+for|locate|where\s+is)\s+.+?(?:\s+(?:file|files)|\s+in\s+.+)?$)", "sys_search"},
    {R"((?:show|list|what).{0,12}(?:running\s+)?(?:process|processes|task|tasks|(?:app|apps)\s+running))", "sys_processes"},
    {R"((?:what.{0,12}ip(?:\s+address)?|show\s+(?:my\s+)?(?:ip|network)|network\s+(?:info|config|status)|ipconfig))", "sys_network"},
    {R"(%NAV%\s+(?:the\s+)?(?:system\s+info|hardware\s+info|sysinfo|hardware)\s*(?:page|tab|section)?$)", "nav", "sysinfo"},
    {R"((?:system\s+info|computer\s+info|show\s+sysinfo|about\s+(?:my\s+)?(?:pc|computer|system)))", "sys_sysinfo"},
    {R"((?:recent|recently\s+(?:modified|created|opened|changed))\s+(?:file|files))", "sys_recent"},
    {R"((?:who\s+am\s+i|my\s+username|show\s+env|environment\s+var))", "sys_env"},
    {R"((?:list|show|what.s\s+in)\s+(?:(?:me|my)\s+)?(?:(?:file|files)\s+in\s+|(?:content|contents)\s+of\s+)?(?!insights|dashboard|monitor|startup|organiz|events|privacy|troubleshoot|history|settings|assistant|sysinfo|storage).+)", "sys_list"},
    // 73-74: explanations of scan findings.
    {R"((?:explain|why|what\s+is|tell\s+me\s+about)\s+(?:issue|problem|finding|error)[\s#]*\d*)", "explain_issue"},
    {R"(why\s+(?:is|are|do)\s+(?:my|the)\s+.*(?:low|high|slow|full|bad|many|few))", "explain_issue"},
    // 75-78: folders and applications.
    {R"((?:open|show|go to|launch|take me to)\s+(?:my\s+)?(?:document|documents|download|downloads|desktop|picture|pictures|video|videos|music|onedrive)\s*(?:folder|directory)?$)", "open_folder"},
    {R"(find\s+and\s+open\s+.+)", "open_file"},
    {R"((?:close|quit|exit|shutdown)\s+(?:the\s+)?.+?(?:\s+app|\s+application|\s+window)?$)", "close_app"},
    {R"((?:open|launch|start)\s+.+)", "open_app"},
    // 79-82: the trash and files worth a second look. They come last so that no phrase an
    // earlier row answers changes its answer; emptying is tried before the plain question.
    {R"((?:empty|clear)\s+(?:out\s+)?(?:the\s+|my\s+)?(?:recycle\s*bin|trash(?:\s+can)?|rubbish\s+bin)|(?:ごみ箱|ゴミ箱)を空)", "empty_trash"},
    {R"((?:recycle\s*bin|\btrash\s+(?:size|can)\b|^(?:how\s+(?:big|full|large)|size\s+of)\s+(?:is\s+)?(?:the\s+|my\s+)?trash\b|^(?:the\s+|my\s+)?trash[\s!?.]*$|ごみ箱|ゴミ箱))", "query_trash"},
    {R"((?:largest|biggest|large|big|huge)\s+(?:file|files)\b|(?:大きい|大きな)ファイル)", "large_files"},
    {R"((?:\bold|unused|stale)\s+(?:file|files)\b|(?:file|files)\s+(?:that\s+)?(?:i\s+)?(?:haven.?t|have\s+not|not|never)\s+(?:been\s+)?(?:used|opened|touched|modified)|古いファイル)", "old_files"},
}};

}  // namespace tavro::assistant
