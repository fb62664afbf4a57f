#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::assistant {

inline constexpr std::size_t MAX_FILES = 25;         // searches, listings, processes, sensitive files
inline constexpr std::size_t MAX_CONNECTIONS = 50;
inline constexpr std::chrono::seconds TIMEOUT_SEC{8};
inline constexpr std::chrono::seconds LONG_TIMEOUT_SEC{15};  // large- and old-file walks

// Name fragments (lower case) of security and IT software folders that walks never enter.
inline constexpr std::array<std::string_view, 6> QUERY_IT_FRAGMENTS = {
    "eset", "acall", "optima", "microsoftedge", "securityhealth", "windowsdefender"};

struct ExtAlias {
  std::string_view alias;
  std::vector<std::string_view> extensions;
};
// File-type words a search understands, with the extensions each stands for.
const std::vector<ExtAlias>& EXT_ALIASES();
// Extensions of an alias; empty when the word is none.
const std::vector<std::string_view>* ext_alias(std::string_view word);

struct PortLabel {
  int port;
  std::string_view en;
  std::string_view ja;
};
const std::vector<PortLabel>& PORT_LABELS();

inline constexpr std::array<std::string_view, 14> SENSITIVE_NAME_FRAGMENTS = {
    "token",      "apikey",     "id_rsa",      "passwd",      "secret",      "api_key",     "password",
    "auth_token", "credential", "id_ed25519", "privatekey", "credentials", "private_key", "access_token"};
inline constexpr std::array<std::string_view, 10> SENSITIVE_EXTENSIONS = {
    ".cer", ".crt", ".jks", ".key", ".p12", ".pem", ".pfx", ".ppk", ".kdbx", ".keystore"};
// Folders full of caches and tools' own files, where a credential-like name means nothing. They
// are matched against the lower-cased path with "/" separators and a closing "/".
inline constexpr std::array<std::string_view, 16> SENSITIVE_NOISE = {
    "/appdata/",     "/cache/",        "/caches/",      "/code cache/",         "/gpucache/",
    "/service worker/", "/indexeddb/", "/ebwebview/",   "/webcache/",           "/localstate/",
    "/node_modules/", "/.git/",        "/.vscode/",     "/microsoft/windows/", "/packagecache/",
    "/onedrive/cache/"};

inline constexpr std::array<std::string_view, 12> ENV_VARS = {
    "USERNAME", "COMPUTERNAME", "OS",      "PROCESSOR_ARCHITECTURE", "SystemRoot", "USERPROFILE",
    "TEMP",     "NUMBER_OF_PROCESSORS", "LANG", "HOMEDRIVE", "HOMEPATH", "OneDrive"};

}  // namespace tavro::assistant
