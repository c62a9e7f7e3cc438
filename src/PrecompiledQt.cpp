// The target that builds the program's precompiled Qt headers has to have a
// source of its own; this one adds nothing else.
