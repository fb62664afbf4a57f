/*
 * Answers what a file-type word or a port number stands for, from two fixed tables that are each
 * built on first use and handed out by reference after that. Their texts are views of string
 * literals, so a label or extension taken from a table stays valid for the whole run. ext_alias
 * searches the first table through its accessor, while the port table is returned whole.
 */
#include "assistant/query_tables.h"

namespace tavro::assistant {

const std::vector<ExtAlias>& EXT_ALIASES() {
  // Entries overlap and differ in width: "excel" also covers .csv while "csv" covers it alone, and
  // "doc" takes in .pdf while "word" does not.
  static const std::vector<ExtAlias> table = {
      {"pdf", {".pdf"}},
      {"word", {".docx", ".doc"}},
      {"excel", {".xlsx", ".xls", ".csv"}},
      {"csv", {".csv"}},
      {"powerpoint", {".pptx", ".ppt"}},
      {"ppt", {".pptx", ".ppt"}},
      {"image", {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".heic"}},
      {"photo", {".jpg", ".jpeg", ".png", ".heic"}},
      {"picture", {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"}},
      {"video", {".mp4", ".mov", ".avi", ".mkv", ".wmv"}},
      {"audio", {".mp3", ".wav", ".flac", ".aac", ".m4a"}},
      {"music", {".mp3", ".wav", ".flac", ".aac", ".m4a"}},
      {"zip", {".zip", ".7z", ".rar", ".tar", ".gz"}},
      {"archive", {".zip", ".7z", ".rar", ".tar", ".gz"}},
      {"text", {".txt", ".md", ".log"}},
      {"doc", {".docx", ".doc", ".pdf", ".odt"}},
      {"document", {".docx", ".doc", ".pdf", ".odt"}},
  };
  return table;
}

// Compares the whole word byte for byte, so "pdf" is found but "PDF" or "pdfs" gives null. The
// pointer leads into the static table, so the caller must not free it.
const std::vector<std::string_view>* ext_alias(std::string_view word) {
  for (const ExtAlias& a : EXT_ALIASES()) {
    if (a.alias == word) return &a.extensions;
  }
  return nullptr;
}

const std::vector<PortLabel>& PORT_LABELS() {
  static const std::vector<PortLabel> table = {
      {80, "Web (HTTP)", "Web (HTTP)"},
      {443, "Secure web (HTTPS)", "暗号化Web (HTTPS)"},
      {22, "SSH", "SSH"},
      {21, "FTP", "FTP"},
      {25, "Email (SMTP)", "メール (SMTP)"},
      {465, "Email (SMTP, encrypted)", "メール (SMTP 暗号化)"},
      {587, "Email (SMTP submission)", "メール (SMTP 送信)"},
      {110, "Email (POP3)", "メール (POP3)"},
      {995, "Email (POP3, encrypted)", "メール (POP3 暗号化)"},
      {143, "Email (IMAP)", "メール (IMAP)"},
      {993, "Email (IMAP, encrypted)", "メール (IMAP 暗号化)"},
      {53, "DNS lookup", "DNS"},
      {3389, "Remote Desktop", "リモートデスクトップ"},
      {5900, "VNC", "VNC"},
      {3306, "MySQL database", "MySQL"},
      {5432, "PostgreSQL database", "PostgreSQL"},
      {27017, "MongoDB", "MongoDB"},
      {1433, "SQL Server", "SQL Server"},
      {6379, "Redis", "Redis"},
      {8080, "Web (HTTP alt)", "Web (HTTP 代替)"},
      {8443, "Secure web (HTTPS alt)", "暗号化Web (HTTPS 代替)"},
  };
  return table;
}

}  // namespace tavro::assistant
