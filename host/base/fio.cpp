#include "host/base/fio.h"

namespace {

struct DIR_PATHS {
  std::string project = ".";
  std::string db;  // empty: under the project directory
};

DIR_PATHS& dir_paths() {
  static DIR_PATHS paths;
  return paths;
}

}  // namespace

std::string FIO_PATH::get_full_path() const {
  if (m_base.empty()) return m_directory;
  std::string path = m_directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += m_base;
  if (!m_extension.empty()) path += "." + m_extension;
  return path;
}

FIO_PATH gen_get_project_dir_path() { return FIO_PATH(dir_paths().project); }

void gen_set_project_dir_path(const std::string& directory) { dir_paths().project = directory.empty() ? "." : directory; }

FIO_PATH gen_get_db_dir_path() {
  const DIR_PATHS& p = dir_paths();
  return FIO_PATH(p.db.empty() ? p.project + "/db" : p.db);
}

void gen_set_db_dir_path(const std::string& directory) { dir_paths().db = directory; }

void gen_reset_dir_paths() { dir_paths() = DIR_PATHS(); }
