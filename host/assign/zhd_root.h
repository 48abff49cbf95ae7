// The root of the hierarchical-design (ZHD) database: whether the compilation runs in the
// hierarchical-design mode, where partitions are placed one at a time.
#pragma once

class ZHD_ROOT {
 public:
  static ZHD_ROOT* get();
  bool is_zhd_mode() const { return m_zhd_mode; }
  void set_zhd_mode(bool on) { m_zhd_mode = on; }

 private:
  ZHD_ROOT() = default;
  bool m_zhd_mode = false;
};
