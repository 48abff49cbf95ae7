// Configuration service: developer options read by name with a default. Values are set by the
// flow (hssi-fit --set), by design files and by tests; the environment variable HSSI_OPTIONS
// ("name=value,name=value") is read on first use so that options can be given before a library
// that reads them at load is loaded. Every read is recorded.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

bool cfg_is_on(const char* name, bool default_value = false);
int cfg_get_int_value(const char* name, int default_value = 0);
std::string cfg_get_value(const char* name, const char* default_value = "");

void cfg_set_value(const std::string& name, const std::string& value);
void cfg_unset_value(const std::string& name);
bool cfg_has_value(const std::string& name);
// Forgets every value and the read log (the environment is not read again).
void cfg_reset();

// Names in the order of their first read since the last reset.
const std::vector<std::string>& cfg_read_log();
bool cfg_was_read(const std::string& name);

// Parses a truth value as the service does: on/true/yes/1 and off/false/no/0, any case.
// Returns false and leaves *value unchanged for anything else.
bool cfg_parse_bool(const std::string& text, bool* value);

// The options that some reader of this system reads, with the kind of value each takes: a truth
// value (cfg_is_on), an integer from `min` to `max` (cfg_get_int_value, decimal or 0x hex) or any
// text (cfg_get_value).
enum CFG_KIND { CFG_BOOL, CFG_INT, CFG_TEXT };
struct CFG_OPTION_INFO {
  const char* name;
  CFG_KIND kind;
  int min;
  int max;
};
const CFG_OPTION_INFO* cfg_find_known_option(const std::string& name);
std::size_t cfg_known_option_count();
// The known option at `index` (below cfg_known_option_count()).
const CFG_OPTION_INFO& cfg_known_option(std::size_t index);
// What values an option takes, in a user's words: "on or off", "an integer from A to B", "text".
std::string cfg_describe_values(const CFG_OPTION_INFO& option);
// Whether a setting names a known option with a value of its kind and range; else false with
// `why`: "unknown option", "expected a truth value (...)" or "expected an integer from A to B".
bool cfg_check_setting(const std::string& name, const std::string& value, std::string* why);

// An option value that the option's reader refuses: a mistake of whoever set the option, not an
// internal error. The flow reports it as bad input.
class CFG_BAD_VALUE : public std::runtime_error {
 public:
  CFG_BAD_VALUE(const std::string& name, const std::string& reason);
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
};

// Raises CFG_BAD_VALUE: "option NAME=VALUE: REASON".
[[noreturn]] void cfg_refuse_value(const std::string& name, const std::string& reason);
