// The target that builds the suite's precompiled Qt headers has to have a
// source of its own; this one adds nothing else.
