#include "core/graph.h"

namespace tabrix {

DependencyGraph::Order DependencyGraph::sort() const {
  const uint32_t n = uint32_t(in_degree_.size());
  // The readers of each node, grouped by the node read and kept in the order recorded.
  std::vector<uint32_t> first(n + 1, 0);
  for (const Edge& e : edges_) ++first[e.read + 1];
  for (uint32_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<uint32_t> readers(edges_.size());
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  for (const Edge& e : edges_) readers[fill[e.read]++] = e.reader;

  Order out;
  out.order.reserve(n);
  std::vector<uint32_t> degree = in_degree_;
  for (uint32_t i = 0; i < n; ++i)
    if (degree[i] == 0) out.order.push_back(i);
  // The order doubles as the queue: everything before `next` has been taken from it.
  for (size_t next = 0; next < out.order.size(); ++next) {
    const uint32_t c = out.order[next];
    for (uint32_t k = first[c]; k < first[c + 1]; ++k)
      if (--degree[readers[k]] == 0) out.order.push_back(readers[k]);
  }
  if (out.order.size() < n) {
    std::vector<bool> ordered(n);
    for (uint32_t c : out.order) ordered[c] = true;
    for (uint32_t i = 0; i < n; ++i)
      if (!ordered[i]) out.left_out.push_back(i);
  }
  return out;
}

}  // namespace tabrix
