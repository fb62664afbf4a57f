/*
 * Holds the report's style sheet and language script as constant text and hands them out as views,
 * which stay valid for the whole run because the literals have static storage. The two work
 * together through the data-lang attribute of the html element: the script sets it to both, en or
 * ja, and the sheet hides the spans of the language not chosen. Class names are a contract with
 * the row and card builders, which join prefixes such as c-, lvl- and fill- to a tone name, so
 * renaming one means changing both sides.
 */
#include "scan/report_assets.h"

namespace tavro::scan::report {

namespace {
// Colour roles first, for the light scheme and (on screen only, so that paper stays light) the
// dark one; then the layout.
constexpr std::string_view STYLE = R"css(:root {
  --bg: #f6f5f2; --surface: #ffffff; --border: #e4e1da; --track: #edebe6;
  --text: #1f1e1b; --text-2: #5b5851; --text-faint: #958f85;
  --accent: #1d6bde; --accent-bg: #e8f0fc;
  --red: #b91c1c; --red-bg: #fef4f4; --red-chip: #fee2e2; --red-border: #f5b5b5;
  --yellow: #92400e; --yellow-bg: #fffaeb; --yellow-chip: #fef3c7; --yellow-border: #f3d27a;
  --green: #15803d; --green-bg: #f1fcf4; --green-chip: #dcfce7; --green-border: #9fe3b5;
  --teal: #0e7490; --teal-bg: #effcfd; --teal-chip: #cffafe; --teal-border: #94dfeb;
  --mono: Consolas, "Cascadia Mono", "DejaVu Sans Mono", "Liberation Mono", ui-monospace, monospace;
  color-scheme: light;
}
@media screen and (prefers-color-scheme: dark) {
  :root {
    --bg: #111110; --surface: #1a1a18; --border: #2d2c29; --track: #2a2926;
    --text: #ecebe6; --text-2: #b1aea6; --text-faint: #7e7b73;
    --accent: #5b9bff; --accent-bg: rgba(91, 155, 255, 0.14);
    --red: #f87171; --red-bg: rgba(248, 113, 113, 0.07); --red-chip: rgba(248, 113, 113, 0.16); --red-border: rgba(248, 113, 113, 0.38);
    --yellow: #fbbf24; --yellow-bg: rgba(251, 191, 36, 0.06); --yellow-chip: rgba(251, 191, 36, 0.15); --yellow-border: rgba(251, 191, 36, 0.36);
    --green: #4ade80; --green-bg: rgba(74, 222, 128, 0.06); --green-chip: rgba(74, 222, 128, 0.15); --green-border: rgba(74, 222, 128, 0.34);
    --teal: #2dd4bf; --teal-bg: rgba(45, 212, 191, 0.06); --teal-chip: rgba(45, 212, 191, 0.15); --teal-border: rgba(45, 212, 191, 0.34);
    color-scheme: dark;
  }
}
* { box-sizing: border-box; }
html { background: var(--bg); }
body {
  max-width: 980px; margin: 0 auto; background: var(--bg); color: var(--text);
  font: 14px/1.55 system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "Noto Sans CJK JP", "Yu Gothic UI", Meiryo, sans-serif;
  -webkit-text-size-adjust: 100%;
}
.page { padding: 28px 20px 36px; }
html[data-lang="en"] .ja, html[data-lang="ja"] .en { display: none !important; }
/* Side by side, the two languages of a heading or label are parted by a faint slash. */
html[data-lang="both"] :is(h2, th, .tile-label, .lead, .tile-sub) .en + .ja::before {
  content: "/"; margin: 0 0.4em; color: var(--text-faint); font-weight: 400;
}
html[data-lang="both"] h2 .ja { font-weight: 500; color: var(--text-2); }
.c-normal { color: var(--text); } .c-faint { color: var(--text-faint); }
.c-red { color: var(--red); } .c-yellow { color: var(--yellow); } .c-green { color: var(--green); } .c-teal { color: var(--teal); }

.head {
  display: flex; justify-content: space-between; align-items: center; gap: 16px; flex-wrap: wrap;
  background: var(--surface); border: 1px solid var(--border); border-radius: 14px; padding: 20px 24px;
  box-shadow: 0 1px 2px rgba(0, 0, 0, 0.04);
}
.head h1 { margin: 0 0 4px; font-size: 22px; font-weight: 700; letter-spacing: -0.01em; }
.meta { color: var(--text-2); font-size: 13px; overflow-wrap: anywhere; }
.head-side { display: flex; align-items: center; gap: 12px; }
.toggle { display: inline-flex; border: 1px solid var(--border); border-radius: 9px; overflow: hidden; }
.toggle button {
  font: inherit; font-size: 12px; padding: 5px 11px; border: 0; background: transparent; color: var(--text-2); cursor: pointer;
}
.toggle button + button { border-left: 1px solid var(--border); }
.toggle button.active { background: var(--accent); color: #fff; }
.badge {
  font-size: 11px; font-weight: 600; padding: 3px 9px; border-radius: 999px;
  background: var(--accent-bg); color: var(--accent); white-space: nowrap;
}

.tiles { display: grid; grid-template-columns: repeat(3, 1fr); gap: 12px; margin: 16px 0; }
.tile { background: var(--surface); border: 1px solid var(--border); border-radius: 12px; padding: 14px 16px; min-width: 0; }
.tile-label { font-size: 12px; color: var(--text-2); font-weight: 600; }
.tile-value { font-family: var(--mono); font-size: 26px; font-weight: 700; line-height: 1.3; margin: 2px 0; white-space: nowrap; }
.tile-sub { font-size: 12px; color: var(--text-faint); overflow-wrap: anywhere; }

.panel { background: var(--surface); border: 1px solid var(--border); border-radius: 14px; padding: 18px 22px; margin: 16px 0; }
.panel h2 { margin: 0 0 12px; font-size: 16px; font-weight: 700; }
.panel h2 .icon { margin-right: 8px; }
.cards { display: grid; gap: 10px; }
.card {
  display: flex; gap: 12px; padding: 12px 14px; border-radius: 10px;
  border: 1px solid var(--border); border-left-width: 4px;
}
.card.lvl-red { border-color: var(--red-border); border-left-color: var(--red); background: var(--red-bg); }
.card.lvl-yellow { border-color: var(--yellow-border); border-left-color: var(--yellow); background: var(--yellow-bg); }
.card.lvl-green { border-color: var(--green-border); border-left-color: var(--green); background: var(--green-bg); }
.card-icon { font-size: 20px; line-height: 1.4; }
.card-body { min-width: 0; }
.card-title { font-weight: 700; overflow-wrap: anywhere; }
.card-title-ja { font-size: 13px; color: var(--text-2); margin-bottom: 4px; overflow-wrap: anywhere; }
.card-detail, .card-fix { font-size: 13px; }
.card-detail .en, .card-detail .ja, .card-fix .en, .card-fix .ja, .note-text .en, .note-text .ja, .foot .en, .foot .ja { display: block; }
.card-detail .ja, .note-text .ja { color: var(--text-2); }
.card-fix { margin-top: 4px; font-weight: 600; }
.card-fix .ja { font-weight: 500; }

table { width: 100%; border-collapse: collapse; }
th {
  text-align: left; font-size: 12px; font-weight: 600; color: var(--text-2);
  padding: 6px 10px; border-bottom: 1px solid var(--border); white-space: nowrap;
}
td { padding: 8px 10px; border-bottom: 1px solid var(--border); vertical-align: middle; }
tbody tr:last-child td { border-bottom: 0; }
th.num, td.num { text-align: right; } th.center, td.center { text-align: center; }
.num, .size, .mem { font-family: var(--mono); }
.loc { display: flex; gap: 8px; align-items: baseline; }
.marker { font-size: 11px; }
.name-ja { display: block; font-size: 12px; color: var(--text-faint); }
html[data-lang="ja"] .name-ja { font-size: inherit; color: inherit; }
td.path { font-family: var(--mono); font-size: 12px; color: var(--text-2); word-break: break-all; }
td.size { font-weight: 700; white-space: nowrap; text-align: right; }
td.files { overflow-wrap: anywhere; }
.app-name { font-weight: 600; margin-right: 4px; overflow-wrap: anywhere; }
.cmd {
  font-family: var(--mono); font-size: 12px; color: var(--text-2);
  max-width: 320px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
td.action { white-space: nowrap; font-size: 13px; }
.chip { display: inline-block; font-size: 11px; font-weight: 600; padding: 0 8px; border-radius: 999px; border: 1px solid; white-space: nowrap; }
.chip-red { color: var(--red); background: var(--red-chip); border-color: var(--red-border); }
.chip-yellow { color: var(--yellow); background: var(--yellow-chip); border-color: var(--yellow-border); }
td.proc { font-weight: 600; width: 32%; overflow-wrap: anywhere; }
.bar-row { display: flex; align-items: center; gap: 12px; }
.bar { flex: 1; height: 8px; border-radius: 4px; background: var(--track); overflow: hidden; }
.bar-fill { height: 100%; border-radius: 4px; }
.fill-red { background: var(--red); } .fill-yellow { background: var(--yellow); } .fill-green { background: var(--green); }
.mem { font-weight: 700; white-space: nowrap; min-width: 72px; text-align: right; }

.note { display: flex; gap: 8px; margin: 12px 0 0; padding: 10px 12px; border-radius: 10px; font-size: 13px; border: 1px solid; }
.note-green { background: var(--green-bg); border-color: var(--green-border); color: var(--green); }
.note-teal { background: var(--teal-bg); border-color: var(--teal-border); color: var(--teal); }
.note-text .ja { color: inherit; opacity: 0.85; }
.lead { margin: 0 0 10px; }
.empty { margin: 4px 0; color: var(--text-2); }
.foot { text-align: center; color: var(--text-faint); font-size: 12px; margin-top: 22px; line-height: 1.7; }
.foot > div:first-child { font-family: var(--mono); }

@media not all and (min-width: 600px) {
  .page { padding: 14px 10px 28px; }
  .tiles { grid-template-columns: repeat(2, 1fr); }
  .tile-value { font-size: 21px; }
  .panel { padding: 14px; overflow-x: auto; }
  .cmd { max-width: 180px; }
  th { white-space: normal; }
  td.files { min-width: 140px; }
}
@media print {
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  html, body { background: #fff; }
  body { max-width: none; }
  .page { padding: 0; }
  .toggle { display: none; }
  .head, .tile, .panel { box-shadow: none; }
  .card, .tile, tr, .note { break-inside: avoid; }
  .panel h2 { break-after: avoid; }
}
)css";

// Inline and self-contained. Storage may be missing or refused (a file page in some browsers),
// so every access is guarded and the page still toggles without it.
constexpr std::string_view SCRIPT = R"js((function () {
  var MODES = ["both", "en", "ja"];
  var KEY = "dovrakel-lang";
  function setLang(mode) {
    document.documentElement.setAttribute("data-lang", mode);
    for (var i = 0; i < MODES.length; i++) {
      var button = document.getElementById("btn-" + MODES[i]);
      if (button) button.classList.toggle("active", MODES[i] === mode);
    }
    try { window.localStorage.setItem(KEY, mode); } catch (e) {}
  }
  function init() {
    var mode = "both";
    try { mode = window.localStorage.getItem(KEY) || "both"; } catch (e) { mode = "both"; }
    if (MODES.indexOf(mode) < 0) mode = "both";
    MODES.forEach(function (m) {
      var button = document.getElementById("btn-" + m);
      if (button) button.addEventListener("click", function () { setLang(m); });
    });
    setLang(mode);
  }
  window.setLang = setLang;
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", init);
  else init();
})();
)js";
}  // namespace

// The dark scheme only redefines the colour variables of the light one, so a new colour needs a
// value in both blocks while the layout rules need no second version. Without data-lang no hiding
// rule matches and both languages show, but without the slash between them. The hiding rule is
// marked important, so it wins over the display: block rules further down. A command can be
// shortened twice: by the row builder at 65 characters, then by the .cmd width. In print the
// toggle disappears, while bars and cards keep their backgrounds. The sequence that closes the raw
// string must not occur in the sheet.
std::string_view report_style() { return STYLE; }
// init runs once the document is parsed, or at once if it already is, because it looks up the
// buttons by id. It takes the saved mode and falls back to "both" when there is none, when storage
// is refused, or when the value is unknown, such as "fr"; a missing button is skipped. setLang
// changes the page before it tries to save, so a refused write loses only the memory of the
// choice. It also saves on the first load, since init ends by calling it. It is put on window so
// that code outside the closure can call it. Changing KEY makes earlier saved choices unfound.
std::string_view report_script() { return SCRIPT; }

}  // namespace tavro::scan::report
