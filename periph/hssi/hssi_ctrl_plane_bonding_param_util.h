// Readers and writers of the control-plane bonding parameters of the three PCS atom kinds (10G TX,
// 8G RX and 8G TX PCS): whether an atom is its group's master or bonded at all, and the role
// settings of a master and of the slaves on either side of it.
#pragma once

class CDB_ATOM_NODE;

class HSSI_CTRL_PLANE_BONDING_PARAM_UTIL {
 public:
  virtual ~HSSI_CTRL_PLANE_BONDING_PARAM_UTIL();
  virtual bool is_master(CDB_ATOM_NODE* atom) const = 0;
  virtual bool is_bonded(CDB_ATOM_NODE* atom) const = 0;
  virtual void set_slave_first_side(CDB_ATOM_NODE* atom) const = 0;
  virtual void set_slave_second_side(CDB_ATOM_NODE* atom) const = 0;
  virtual void set_master(CDB_ATOM_NODE* atom, bool master) const = 0;
};

#define HSSI_DECLARE_CP_BONDING_PARAM_UTIL(NAME)                        \
  class NAME : public HSSI_CTRL_PLANE_BONDING_PARAM_UTIL {              \
   public:                                                              \
    bool is_master(CDB_ATOM_NODE* atom) const override;                 \
    bool is_bonded(CDB_ATOM_NODE* atom) const override;                 \
    void set_slave_first_side(CDB_ATOM_NODE* atom) const override;      \
    void set_slave_second_side(CDB_ATOM_NODE* atom) const override;     \
    void set_master(CDB_ATOM_NODE* atom, bool master) const override;   \
  };

HSSI_DECLARE_CP_BONDING_PARAM_UTIL(HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)
HSSI_DECLARE_CP_BONDING_PARAM_UTIL(HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)
HSSI_DECLARE_CP_BONDING_PARAM_UTIL(HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)

#undef HSSI_DECLARE_CP_BONDING_PARAM_UTIL
