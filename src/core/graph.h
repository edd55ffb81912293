// The dependency graph of a recalculation pass and its order. Nodes are the pass's candidate
// cells by index; an edge says that one formula reads another candidate. The order is first
// in, first out: ready nodes in index order, then each node's readers in the order their
// reads were recorded, as its last read completes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabrix {

class DependencyGraph {
 public:
  // A graph of `nodes` nodes without edges. Fails only with std::bad_alloc.
  explicit DependencyGraph(uint32_t nodes) : in_degree_(nodes) {}

  // Records that `reader` reads `read`; a read recorded twice counts twice. Both must be
  // nodes of the graph. Fails only with std::bad_alloc.
  void add_read(uint32_t reader, uint32_t read) {
    edges_.push_back({read, reader});
    ++in_degree_[reader];
  }

  struct Order {
    std::vector<uint32_t> order;     // every node whose reads could all be ordered
    std::vector<uint32_t> left_out;  // the rest (cycles and what reads them), by index
  };
  // The topological order. Fails only with std::bad_alloc.
  Order sort() const;

 private:
  struct Edge {
    uint32_t read;
    uint32_t reader;
  };
  std::vector<Edge> edges_;  // in the order recorded
  std::vector<uint32_t> in_degree_;
};

}  // namespace tabrix
