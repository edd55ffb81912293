/*
 * Implements the tree operations that must not recurse: destruction, deep copy and prefix
 * printing. Each one keeps its own stack of pending nodes instead of using the call stack, so a
 * chain of 200000 operators costs heap memory rather than stack depth. The destructor detaches
 * children into DetachedNodes before their owner dies. clone_ast pairs each source node with its
 * fresh copy and fills the copy's empty slots. to_prefix_text interleaves nodes and punctuation on
 * one stack.
 */
#include "core/ast.h"

#include <string_view>

#include "core/value.h"

namespace tabrix {

namespace {

// The work list of the destructor: a stack of detached nodes that keeps its first entries in
// a plain array (left uninitialised), so that destroying an ordinary formula's tree allocates
// nothing. It owns what it holds until it is popped.
class DetachedNodes {
 public:
  DetachedNodes() = default;
  DetachedNodes(const DetachedNodes&) = delete;
  DetachedNodes& operator=(const DetachedNodes&) = delete;
  ~DetachedNodes() {
    while (!empty()) pop();
  }
  // The first 16 nodes are held as raw pointers released from their AstPtr. Ownership returns when
  // pop wraps them again, and the destructor pops whatever is left, so every held node is freed.
  void push(AstPtr node) {
    if (size_ < kInPlace)
      in_place_[size_++] = node.release();
    else
      more_.push_back(std::move(node));
  }
  // more_ fills only once in_place_ is full, and in_place_ is popped only when more_ is empty, so
  // the two together behave as one last-in, first-out stack.
  AstPtr pop() {
    if (!more_.empty()) {
      AstPtr node = std::move(more_.back());
      more_.pop_back();
      return node;
    }
    return AstPtr(in_place_[--size_]);
  }
  bool empty() const { return size_ == 0 && more_.empty(); }

 private:
  static constexpr size_t kInPlace = 16;
  AstNode* in_place_[kInPlace];
  size_t size_ = 0;
  std::vector<AstPtr> more_;
};

}  // namespace

// Leaves return before any work list is built, so destroying a leaf allocates nothing and scans
// nothing.
AstNode::~AstNode() {
  switch (kind()) {
    case Kind::BinaryOp:
    case Kind::Compare:
    case Kind::UnaryOp:
    case Kind::FunctionCall:
    case Kind::ArrayLiteral:
      break;
    default:
      return;  // a leaf owns no node
  }
  // Children are moved onto a work list before their owner dies, so every destructor that
  // runs below finds its own child slots already empty and returns without recursing.
  DetachedNodes pending;
  auto detach = [&](AstPtr& c) {
    if (c) pending.push(std::move(c));
  };
  for_each_child(*this, detach);
  // Each popped node loses its children to the list before it goes out of scope at the end of the
  // iteration, so its own destructor finds only empty slots. detach skips slots that are already
  // empty.
  while (!pending.empty()) {
    AstPtr n = pending.pop();
    for_each_child(*n, detach);
  }
}

namespace {

// A copy of the node's own fields with empty child slots of the same count.
AstNode shallow_copy(const AstNode& node) {
  using N = AstNode;
  // Composite kinds get nullptr slots of the same count and shape. clone_ast relies on this to
  // pair destination slots with source children by position. Leaves are copied whole.
  switch (node.kind()) {
    case N::Kind::BinaryOp: {
      const auto& b = *node.get_if<N::BinaryOp>();
      return N::BinaryOp{b.op, nullptr, nullptr};
    }
    case N::Kind::UnaryOp:
      return N::UnaryOp{node.get_if<N::UnaryOp>()->op, nullptr};
    case N::Kind::Compare:
      return N::Compare{node.get_if<N::Compare>()->op, nullptr, nullptr};
    case N::Kind::FunctionCall: {
      const auto& call = *node.get_if<N::FunctionCall>();
      return N::FunctionCall{call.name, std::vector<AstPtr>(call.args.size())};
    }
    case N::Kind::ArrayLiteral: {
      N::ArrayLiteral copy;
      for (const auto& row : node.get_if<N::ArrayLiteral>()->rows)
        copy.rows.emplace_back(row.size());
      return copy;
    }
    case N::Kind::Number:
      return *node.get_if<N::Number>();
    case N::Kind::String:
      return *node.get_if<N::String>();
    case N::Kind::Boolean:
      return *node.get_if<N::Boolean>();
    case N::Kind::CellRef:
      return *node.get_if<N::CellRef>();
    case N::Kind::Range:
      return *node.get_if<N::Range>();
    case N::Kind::ColumnRange:
      return *node.get_if<N::ColumnRange>();
    case N::Kind::RowRange:
      return *node.get_if<N::RowRange>();
    case N::Kind::Name:
      return *node.get_if<N::Name>();
    case N::Kind::SpillRef:
      return *node.get_if<N::SpillRef>();
    case N::Kind::ErrorLiteral:
      return *node.get_if<N::ErrorLiteral>();
  }
  // Reached only for a kind value outside the enum.
  return N::Number{0};  // not reached: the switch covers every kind
}

}  // namespace

// Pops a (source, copy) pair and collects the source's children. It then walks the copy's slots in
// the same left-to-right order, so slot i receives a shallow copy of child i, and that new pair is
// pushed to fill its own children later. sources is cleared and reused rather than rebuilt for
// each node.
AstNode clone_ast(const AstNode& root) {
  AstNode out = shallow_copy(root);
  std::vector<std::pair<const AstNode*, AstNode*>> stack{{&root, &out}};
  std::vector<const AstNode*> sources;
  while (!stack.empty()) {
    auto [src, dst] = stack.back();
    stack.pop_back();
    sources.clear();
    for_each_child(*src, [&](const AstPtr& c) { sources.push_back(c.get()); });
    size_t i = 0;
    for_each_child(*dst, [&](AstPtr& slot) {
      slot = std::make_unique<AstNode>(shallow_copy(*sources[i]));
      stack.emplace_back(sources[i], slot.get());
      ++i;
    });
  }
  return out;
}

// Composite nodes write their opening text at once, then push their closing text, children and
// separators in reverse, so popping yields them left to right. Example: for 1+2, "(+ " is written,
// then ")", 2, " " and 1 are pushed. The pops give "1", " ", "2" and ")", producing "(+ 1 2)".
std::string to_prefix_text(const AstNode& root) {
  using N = AstNode;
  // Work items are either a node to print or a fixed piece of punctuation.
  struct Item {
    const AstNode* node;
    std::string_view text;
  };
  std::vector<Item> stack{{&root, {}}};
  std::string out;
  auto push_text = [&](std::string_view t) { stack.push_back({nullptr, t}); };
  auto push_node = [&](const AstPtr& p) { stack.push_back({p.get(), {}}); };
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (!item.node) {
      out += item.text;
      continue;
    }
    const AstNode& n = *item.node;
    if (auto* x = n.get_if<N::Number>()) {
      append_number_text(out, x->value);
    } else if (auto* s = n.get_if<N::String>()) {
      out.append(1, '"').append(s->value).append(1, '"');
    } else if (auto* b = n.get_if<N::Boolean>()) {
      out += b->value ? "TRUE" : "FALSE";
    } else if (auto* c = n.get_if<N::CellRef>()) {
      // References print their stored letters and rows without normalising, so "B5:A1" stays as
      // written and row 0 prints as "A0".
      out.append(c->col).append(std::to_string(c->row));
    } else if (auto* r = n.get_if<N::Range>()) {
      out.append(r->start_col).append(std::to_string(r->start_row)).append(":");
      out.append(r->end_col).append(std::to_string(r->end_row));
    } else if (auto* cr = n.get_if<N::ColumnRange>()) {
      out.append(cr->start_col).append(":").append(cr->end_col);
    } else if (auto* rr = n.get_if<N::RowRange>()) {
      out.append(std::to_string(rr->start_row)).append(":").append(std::to_string(rr->end_row));
    } else if (auto* name = n.get_if<N::Name>()) {
      out.append("name:").append(name->name);
    } else if (auto* sp = n.get_if<N::SpillRef>()) {
      out.append(sp->col).append(std::to_string(sp->row)).append("#");
    } else if (auto* e = n.get_if<N::ErrorLiteral>()) {
      out += e->error.display();
    } else if (auto* bin = n.get_if<N::BinaryOp>()) {
      out.append("(").append(operator_info(bin->op).spelling).append(" ");
      push_text(")");
      push_node(bin->right);
      push_text(" ");
      push_node(bin->left);
    } else if (auto* cmp = n.get_if<N::Compare>()) {
      out.append("(").append(operator_info(cmp->op).spelling).append(" ");
      push_text(")");
      push_node(cmp->right);
      push_text(" ");
      push_node(cmp->left);
    } else if (auto* u = n.get_if<N::UnaryOp>()) {
      out += u->op == Operator::Sub ? "(neg " : "(pos ";
      push_text(")");
      push_node(u->operand);
    } else if (auto* call = n.get_if<N::FunctionCall>()) {
      out.append("(").append(call->name);
      push_text(")");
      // Each argument is pushed with a space that pops before it, so "(SUM" becomes "(SUM 1 2)". A
      // call with no arguments prints "(SUM)".
      for (size_t i = call->args.size(); i-- > 0;) {
        push_node(call->args[i]);
        push_text(" ");
      }
    } else if (auto* arr = n.get_if<N::ArrayLiteral>()) {
      out += '{';
      push_text("}");
      // Rows are pushed last to first and elements right to left, with " " between elements and ";
      // " between rows. Two rows of two therefore print as "{1 2; 3 4}".
      for (size_t r = arr->rows.size(); r-- > 0;) {
        const auto& row = arr->rows[r];
        for (size_t c = row.size(); c-- > 0;) {
          push_node(row[c]);
          if (c > 0) push_text(" ");
        }
        if (r > 0) push_text("; ");
      }
    }
  }
  return out;
}

}  // namespace tabrix
