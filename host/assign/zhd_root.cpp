/*
 * Holds the process's single ZHD_ROOT, built on the first get().
 */
#include "host/assign/zhd_root.h"

ZHD_ROOT* ZHD_ROOT::get() {
  static ZHD_ROOT root;
  return &root;
}
