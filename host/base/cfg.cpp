#include "host/base/cfg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

namespace {

struct CFG_STATE {
  std::map<std::string, std::string> values;
  std::vector<std::string> read_log;
  std::set<std::string> read_set;
};

void load_environment(CFG_STATE& s) {
  const char* env = std::getenv("HSSI_OPTIONS");
  if (env == nullptr) return;
  std::string all(env);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    std::size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0) s.values[item.substr(0, eq)] = item.substr(eq + 1);
    start = end + 1;
  }
}

CFG_STATE& state() {
  static CFG_STATE* s = [] {
    auto* st = new CFG_STATE;
    load_environment(*st);
    return st;
  }();
  return *s;
}

const std::string* lookup(const char* name) {
  CFG_STATE& s = state();
  if (s.read_set.insert(name).second) s.read_log.emplace_back(name);
  auto it = s.values.find(name);
  return it == s.values.end() ? nullptr : &it->second;
}

}  // namespace

bool cfg_parse_bool(const std::string& text, bool* value) {
  std::string t(text);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  if (t == "on" || t == "true" || t == "yes" || t == "1") {
    *value = true;
    return true;
  }
  if (t == "off" || t == "false" || t == "no" || t == "0") {
    *value = false;
    return true;
  }
  return false;
}

bool cfg_is_on(const char* name, bool default_value) {
  const std::string* v = lookup(name);
  bool result = default_value;
  if (v != nullptr) cfg_parse_bool(*v, &result);
  return result;
}

int cfg_get_int_value(const char* name, int default_value) {
  const std::string* v = lookup(name);
  if (v == nullptr || v->empty()) return default_value;
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || n < INT_MIN || n > INT_MAX) return default_value;
  return static_cast<int>(n);
}

std::string cfg_get_value(const char* name, const char* default_value) {
  const std::string* v = lookup(name);
  return v != nullptr ? *v : std::string(default_value != nullptr ? default_value : "");
}

void cfg_set_value(const std::string& name, const std::string& value) { state().values[name] = value; }

void cfg_unset_value(const std::string& name) { state().values.erase(name); }

bool cfg_has_value(const std::string& name) { return state().values.count(name) != 0; }

void cfg_reset() {
  CFG_STATE& s = state();
  s.values.clear();
  s.read_log.clear();
  s.read_set.clear();
}

const std::vector<std::string>& cfg_read_log() { return state().read_log; }

bool cfg_was_read(const std::string& name) { return state().read_set.count(name) != 0; }

CFG_BAD_VALUE::CFG_BAD_VALUE(const std::string& name, const std::string& reason)
    : std::runtime_error("option " + name + "=" + cfg_get_value(name.c_str()) + ": " + reason), m_name(name) {}

void cfg_refuse_value(const std::string& name, const std::string& reason) { throw CFG_BAD_VALUE(name, reason); }
