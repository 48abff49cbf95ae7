// Holders of one enumerated atom parameter. The parameter interface reads and writes the value
// through the base; callers use the holder of the parameter's enumeration type.
#pragma once

class ZTL_ENUM_BASE {
 public:
  virtual ~ZTL_ENUM_BASE();

  int get_int_value() const { return m_value; }
  void set_int_value(int value) { m_value = value; }

 protected:
  explicit ZTL_ENUM_BASE(int value) : m_value(value) {}
  ZTL_ENUM_BASE(const ZTL_ENUM_BASE&) = default;
  ZTL_ENUM_BASE& operator=(const ZTL_ENUM_BASE&) = default;

 private:
  int m_value;
};

template <class ENUM>
class ZTL_ENUM_TYPE : public ZTL_ENUM_BASE {
 public:
  explicit ZTL_ENUM_TYPE(ENUM value = ENUM{}) : ZTL_ENUM_BASE(static_cast<int>(value)) {}
  ~ZTL_ENUM_TYPE() override = default;

  ENUM get_value() const { return static_cast<ENUM>(get_int_value()); }
  void set_value(ENUM value) { set_int_value(static_cast<int>(value)); }
};
