// File paths of the compilation: the project directory, the database directory under it, and
// FIO_PATH, a path split into directory, base name and extension.
#pragma once

#include <string>

class FIO_PATH {
 public:
  FIO_PATH() = default;
  // A path to a directory (no base name).
  explicit FIO_PATH(std::string directory) : m_directory(std::move(directory)) {}

  const std::string& get_directory() const { return m_directory; }
  const std::string& get_base_name() const { return m_base; }
  const std::string& get_extension() const { return m_extension; }
  void set_base_name(const std::string& base) { m_base = base; }
  // Without the dot ("nld").
  void set_extension(const std::string& extension) { m_extension = extension; }

  // "directory/base.extension"; the directory alone when there is no base name.
  std::string get_full_path() const;

 private:
  std::string m_directory;
  std::string m_base;
  std::string m_extension;
};

// The project directory: "." until the flow sets it.
FIO_PATH gen_get_project_dir_path();
void gen_set_project_dir_path(const std::string& directory);
// The database directory: "<project directory>/db" unless the flow or a test sets it.
FIO_PATH gen_get_db_dir_path();
void gen_set_db_dir_path(const std::string& directory);
// Back to the defaults.
void gen_reset_dir_paths();
