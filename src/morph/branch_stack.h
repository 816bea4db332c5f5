// The stack on which a reader parks branch points while it reads one branch after another.
// One instance serves the whole program; it keeps its storage between uses.
#pragma once

#include <cstddef>

#include "morph/neuron.h"

namespace arborix {

void reset_branch_stack();
// Ends the run on allocation failure.
void push_branch(TreePoint* point);
// 0, or 1 after "pop_branch: stack underflow\n" with `point` left unchanged.
int pop_branch(TreePoint*& point);
int branch_stack_empty();
std::size_t branch_stack_capacity();

}  // namespace arborix
