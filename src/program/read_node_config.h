// Reading the node's record of Tarnwik.cfg, a phase of the node processing.
#ifndef TARNWIK_PROGRAM_READ_NODE_CONFIG_H_
#define TARNWIK_PROGRAM_READ_NODE_CONFIG_H_

namespace tarnwik {

struct Run;

// Makes sure HomeDir + "Tarnwik.cfg" exists (else the alert naming it, all
// files closed, and false: the processing stops), reads record `node` into the
// run's NodeConfigRecord (63 for node <= 0; zeros past the end of the file)
// and returns true. FileRole 4. Other nodes and tarncfg may read the file
// meanwhile; it is opened read only (deny none).
bool ReadNodeConfig(Run& run, int node);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_READ_NODE_CONFIG_H_
