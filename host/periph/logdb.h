#pragma once
// The compiler's logging database: records (an entry kind and a list of texts) that later tools
// read. The stand-in keeps them in memory for the process; the flow copies the reconfiguration
// records (kind LOGDB_ENTRY_RECONFIG) into its report.

#include <string>
#include <vector>

inline constexpr int LOGDB_ENTRY_RECONFIG = 20;

struct LOGDB_DATABASE_ENTRY {
  int kind = 0;
  std::vector<std::string> texts;
};

class LOGDB_DATABASE {
 public:
  // Opens the process's database (again: nothing). When it cannot be opened a warning says so and
  // get_database answers null.
  static void load_database();
  static LOGDB_DATABASE* get_database();

  // Adds a record; false when the database refuses it (a warning names the record).
  bool add_entry(const LOGDB_DATABASE_ENTRY& entry);
  // The records of a kind, in the order they were added.
  std::vector<LOGDB_DATABASE_ENTRY> entries(int kind) const;
  const std::vector<LOGDB_DATABASE_ENTRY>& entries() const { return m_entries; }

  // Forgets every record and closes the database (the flow, before each compilation; tests).
  static void reset();
  // Tests: the database cannot be opened / refuses records from now on.
  static void set_unavailable_for_test(bool unavailable);
  static void set_refuse_entries_for_test(bool refuse);

 private:
  std::vector<LOGDB_DATABASE_ENTRY> m_entries;
};
