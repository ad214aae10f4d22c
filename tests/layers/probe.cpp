// The layering check compiles this file as a source of one library or program
// would be compiled, with the header it names in PROBE_HEADER: a header of a
// folder that library may include compiles, one of a folder above it must not
// be found at all.
#include PROBE_HEADER
