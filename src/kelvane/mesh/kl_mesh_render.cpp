#include <kelvane/mesh/kl_mesh.h>

// Placeholder until the mesh's render path joins: a mesh draws nothing yet.
void klMesh::render() { }
