// A clustering rule of the periphery layer: a cluster type and the connections that bind cells
// into clusters of that type. With the null type the rule links the cells instead
// (PCC_MODULE::cluster_cells).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"

// A connection index that matches every bit.
inline constexpr uint16_t PCC_ANY_INDEX = 0xFFFF;

// One connection that two clustered cells share: (source cell type, output port, index) to
// (destination cell type, input port, index). `required` is recorded and dumped; the stand-in's
// clustering treats required and optional connections alike.
struct PCC_CLUSTERING_CONNECTION {
  PCC_CLUSTERING_CONNECTION(FPP_SYMBOL src_type, DB_OUTPUT_PORT_TYPE oport, FPP_SYMBOL dst_type, DB_INPUT_PORT_TYPE iport, bool required)
      : PCC_CLUSTERING_CONNECTION(src_type, oport, PCC_ANY_INDEX, dst_type, iport, PCC_ANY_INDEX, required) {}
  PCC_CLUSTERING_CONNECTION(FPP_SYMBOL src_type, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, FPP_SYMBOL dst_type,
                            DB_INPUT_PORT_TYPE iport, uint16_t iindex, bool required)
      : src_type(src_type), oport(oport), oindex(oindex), dst_type(dst_type), iport(iport), iindex(iindex), required(required) {}
  FPP_SYMBOL src_type;
  DB_OUTPUT_PORT_TYPE oport;
  uint16_t oindex;
  FPP_SYMBOL dst_type;
  DB_INPUT_PORT_TYPE iport;
  uint16_t iindex;
  bool required;
};

class PCC_CLUSTER_INFO {
 public:
  explicit PCC_CLUSTER_INFO(FPP_SYMBOL type = FPP_NULL, std::string name = std::string()) : m_type(type), m_name(std::move(name)) {}

  FPP_SYMBOL type() const { return m_type; }
  const std::string& name() const { return m_name; }
  void add_connection(const PCC_CLUSTERING_CONNECTION& connection) { m_connections.push_back(connection); }
  const std::vector<PCC_CLUSTERING_CONNECTION>& connections() const { return m_connections; }

  // Writes the rules as CSV: the header
  // "cluster_type,name,src_type,oport,oindex,dst_type,iport,iindex,required", then one line per
  // connection ("*" for any index, "LINK" for the null type). False when the file cannot be
  // written.
  static bool dump_csv(const std::vector<PCC_CLUSTER_INFO>& infos, const std::string& path);
  static std::string to_csv(const std::vector<PCC_CLUSTER_INFO>& infos);

 private:
  FPP_SYMBOL m_type;
  std::string m_name;
  std::vector<PCC_CLUSTERING_CONNECTION> m_connections;
};
