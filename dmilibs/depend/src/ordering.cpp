// The ordering is a topological sort written out by hand: the ready list and
// the way a cycle is broken are part of the order callers see, which a
// library's depth-first sort does not give.
#include "ordering.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "resolution.h"

namespace requisor {

namespace {

struct ActionNode;

struct ActionEdge {
  int weight;  // 1: never broken; 0: may be broken to resolve a cycle
  ActionNode* node;
};

struct ActionNode {
  ActionNode* previous = nullptr;  // the ready list
  ActionNode* next = nullptr;
  CSWComponent* component = nullptr;
  int inDegree = 0;
  std::vector<ActionEdge> in;
  std::vector<ActionEdge> out;
  bool visited = false;
};

int EdgeWeight(SWDependType_t type) {
  switch (type) {
    case SW_DEPEND_PATCHES:
    case SW_DEPEND_IS_PART_OF:
    case SW_DEPEND_CONTAINS:
    case SW_DEPEND_PATCHED_BY:
      return 1;
    default:
      return 0;
  }
}

bool IsRemoval(const ActionNode& n) { return n.component->Action() == SW_ACTION_UNINSTALL; }

// The ready order: removals before installations; among installations the
// lower priority first, among removals the higher. Equal rank: neither.
bool RanksBefore(const ActionNode& a, const ActionNode& b) {
  if (IsRemoval(a) != IsRemoval(b)) return IsRemoval(a);
  const int pa = a.component->ActionPriority(), pb = b.component->ActionPriority();
  return IsRemoval(a) ? pa > pb : pa < pb;
}

class ActionGraph {
 public:
  explicit ActionGraph(CSWComponentList* errors) : errors_(errors) {}

  void Build(const CSWComponentList& actions);
  std::uint32_t Emit(CSWComponentList* output);

 private:
  ActionNode* NodeOf(const CSWComponent* c) const {
    if (c == nullptr) return nullptr;
    auto at = nodes_.find(c->ComponentID());
    return at == nodes_.end() ? nullptr : at->second.get();
  }
  void InsertReady(ActionNode* node);
  void Unlink(ActionNode* node);
  void AddEdge(ActionNode* from, ActionNode* to, int weight);
  void AddEdges(CSWDependency* dependency, const CSWComponent* target);
  ActionNode* FirstReady() const;
  bool FindCycle(std::vector<ActionNode*>& path, std::size_t* cycleStart);
  std::uint32_t BreakCycle(ActionNode** chosen);

  CSWComponentList* errors_;
  std::map<DmiId_t, std::unique_ptr<ActionNode>> nodes_;
  ActionNode* front_ = nullptr;  // the emitting end
  ActionNode* back_ = nullptr;
};

// A new node goes immediately before the first node it ranks before, seen
// from the emitting end, else last: nodes of equal rank keep the order in
// which they were inserted.
void ActionGraph::InsertReady(ActionNode* node) {
  ActionNode* at = front_;
  while (at != nullptr && !RanksBefore(*node, *at)) at = at->next;
  node->next = at;
  node->previous = at ? at->previous : back_;
  (node->previous ? node->previous->next : front_) = node;
  (at ? at->previous : back_) = node;
}

void ActionGraph::Unlink(ActionNode* node) {
  (node->previous ? node->previous->next : front_) = node->next;
  (node->next ? node->next->previous : back_) = node->previous;
}

void ActionGraph::AddEdge(ActionNode* from, ActionNode* to, int weight) {
  if (from == nullptr || to == nullptr || from == to) return;
  for (ActionEdge& e : to->in)
    if (e.node->component->ComponentID() == from->component->ComponentID()) {
      e.weight |= weight;
      for (ActionEdge& o : from->out)
        if (o.node == to) o.weight |= weight;
      return;
    }
  to->in.push_back({weight, from});
  from->out.push_back({weight, to});
  ++to->inDegree;
}

// An edge from every candidate of the dependency (that has a node) to the
// target's node.
void ActionGraph::AddEdges(CSWDependency* dependency, const CSWComponent* target) {
  const int weight = EdgeWeight(dependency->DependType());
  for (CSWComponent* candidate : *dependency->ComponentList())
    AddEdge(NodeOf(candidate), NodeOf(target), weight);
}

void ActionGraph::Build(const CSWComponentList& actions) {
  for (CSWComponent* c : actions) {
    if (c->Action() == SW_ACTION_UPGRADE_FROM) continue;  // emitted with its partner
    auto node = std::make_unique<ActionNode>();
    node->component = c;
    ActionNode* raw = node.get();
    nodes_[c->ComponentID()] = std::move(node);
    InsertReady(raw);
  }
  for (CSWComponent* c : actions) {
    for (CSWDependency* d : *c->DependencyList()) {
      const SWDependType_t type = d->DependType();
      const bool installs = c->Action() == SW_ACTION_INSTALL || c->Action() == SW_ACTION_UPGRADE_TO;
      // What is needed, conflicting, a suite and a patch's base come before
      // the installation that relies on them.
      if (installs && (type == SW_DEPEND_NEEDS || type == SW_DEPEND_ONE_OF_SET ||
                       type == SW_DEPEND_IS_PART_OF || type == SW_DEPEND_PATCHES ||
                       type == SW_DEPEND_CONFLICTS))
        AddEdges(d, c);
      // Dependents, members and patches are removed first: before the
      // removal, and before the installation that replaces this version.
      const bool reliedOn =
          type == SW_DEPEND_NEEDED_BY || type == SW_DEPEND_CONTAINS || type == SW_DEPEND_PATCHED_BY;
      if (reliedOn && c->Action() == SW_ACTION_UNINSTALL) AddEdges(d, c);
      if (reliedOn && c->Action() == SW_ACTION_UPGRADE_FROM) AddEdges(d, c->UpgradeComponent());
    }
  }
}

ActionNode* ActionGraph::FirstReady() const {
  for (ActionNode* n = front_; n != nullptr; n = n->next)
    if (n->inDegree == 0) return n;
  return nullptr;
}

// Depth first along in-edges from the last node of the path: a cycle when an
// in-edge comes from a node already on the path.
bool ActionGraph::FindCycle(std::vector<ActionNode*>& path, std::size_t* cycleStart) {
  ActionNode* node = path.back();
  for (const ActionEdge& e : node->in)
    if (e.node->visited) {
      *cycleStart =
          static_cast<std::size_t>(std::find(path.begin(), path.end(), e.node) - path.begin());
      return true;
    }
  for (const ActionEdge& e : node->in) {
    path.push_back(e.node);
    e.node->visited = true;
    if (FindCycle(path, cycleStart)) return true;
    e.node->visited = false;
    path.pop_back();
  }
  return false;
}

// Finds the cycle met first from the ready list's front and chooses the node
// at which it is broken: one without an unbreakable in-edge, the one that
// ranks first; among candidates of equal rank, the one met first along the
// cycle (not the one inserted first).
std::uint32_t ActionGraph::BreakCycle(ActionNode** chosen) {
  std::vector<ActionNode*> path;
  std::size_t start = 0;
  bool found = false;
  for (ActionNode* s = front_; s != nullptr && !found; s = s->next) {
    for (auto& [id, n] : nodes_) n->visited = false;
    path.assign(1, s);
    s->visited = true;
    found = FindCycle(path, &start);
  }
  if (!found) return SW_ERROR_INTERNAL;
  for (std::size_t i = 0; i < start; ++i) path[i]->visited = false;
  const std::vector<ActionNode*> cycle(path.begin() + static_cast<std::ptrdiff_t>(start),
                                       path.end());

  ActionNode* best = nullptr;
  for (ActionNode* n : cycle) {
    bool breakable =
        std::none_of(n->in.begin(), n->in.end(), [](const ActionEdge& e) { return e.weight == 1; });
    if (breakable && (best == nullptr || RanksBefore(*n, *best))) best = n;
  }
  if (best == nullptr) {
    for (ActionNode* n : cycle)
      n->component->FlagError(SW_ERROR_UNBREAKABLE_LOOP, errors_, nullptr, nullptr, kReasonLoop);
    return SW_ERROR_UNBREAKABLE_LOOP;
  }
  // The rest of the cycle still comes before the chosen node's successors.
  for (const ActionEdge& e : std::vector<ActionEdge>(best->out))
    if (!e.node->visited)
      for (ActionNode* other : cycle)
        if (other != best) AddEdge(other, e.node, 0);
  *chosen = best;
  return 0;
}

std::uint32_t ActionGraph::Emit(CSWComponentList* output) {
  while (!nodes_.empty()) {
    ActionNode* node = FirstReady();
    if (node == nullptr) {
      if (std::uint32_t rc = BreakCycle(&node); rc != 0) return rc;
      // Emitted despite the in-edges the break left.
      for (const ActionEdge& e : node->in)
        std::erase_if(e.node->out, [&](const ActionEdge& o) { return o.node == node; });
      node->in.clear();
      node->inDegree = 0;
    }
    for (const ActionEdge& e : node->out) {
      --e.node->inDegree;
      std::erase_if(e.node->in, [&](const ActionEdge& i) { return i.node == node; });
    }
    Unlink(node);
    CSWComponent* component = node->component;
    nodes_.erase(component->ComponentID());
    if (component->Action() == SW_ACTION_UPGRADE_TO && component->PreviousComponent())
      output->push_back(component->PreviousComponent());
    output->push_back(component);
  }
  return 0;
}

}  // namespace

std::uint32_t SortActions(CSWComponentList* actions, CSWComponentList* errors) {
  if (actions->empty()) return 0;
  ActionGraph graph(errors);
  graph.Build(*actions);
  CSWComponentList output;
  if (std::uint32_t rc = graph.Emit(&output); rc != 0) return rc;
  *actions = std::move(output);
  return 0;
}

}  // namespace requisor
