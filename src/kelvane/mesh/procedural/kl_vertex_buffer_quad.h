#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

class klQuad;

/// Many quads drawn as one mesh (type "KL_OBJECT_MESH_VB_QUAD", id 15, the mesh's default name).
///
/// `createVertexBuffer(n)` gives the batch room for n quads: 4n default vertices (all at the
/// origin) and 2n faces, quad q owning vertices 4q to 4q + 3 (its corners 0 to 3) and faces
/// (4q, 4q + 1, 4q + 2) and (4q + 1, 4q + 3, 4q + 2). `addQuad` keeps a copy of the quad (its
/// corners and its transform node) and writes its corners into its vertices, each position
/// taken to world space by the quad's absolute transform, the other vectors (normals included)
/// as they are. Later changes to the host's quad do not reach the batch: the host changes the
/// batch's copy (`getQuad`) and asks for `setUpdateVBQuadState(1)`, and the next `update()`
/// writes every added quad again. The bounding volume, in the batch's own space, is the box of
/// the vertices of every slot up to the last one written (by `addQuad` or `_setQuad`) and
/// follows every write, so the batch is never culled while a quad is in view. The vertices are
/// world positions: the batch's own transform should stay the identity. A copied quad's node
/// keeps the host node's parent, which must outlive the batch's updates.
class KL_API klVertexBufferQuad : public klProceduralMesh {
public:
    klVertexBufferQuad();
    ~klVertexBufferQuad() override;

    /// Type, no capacity, no quads, no update request.
    void create() override;
    /// Capacity and quad count 0, the batch's quads deleted, then the mesh's `clear()`.
    void clear() override;
    /// While the update request is set: every added quad written again and the request
    /// cleared; then the mesh's own update.
    void update() override;
    /// While the bounding-volume request is set: the box of the vertices of every slot up to the
    /// last one written, or of all the record holds once an edit of the mesh has dropped some;
    /// nothing before a first write.
    void computeBoundingVolume() override;

    /// Discards every quad and makes room for `capacity` (see the class comment). A capacity
    /// below 1, or one too large for 32-bit counts or for memory, leaves the batch empty, with
    /// capacity 0.
    void createVertexBuffer(int capacity);
    /// 1 asks for the next `update()` to write every quad again; any other value cancels it.
    void setUpdateVBQuadState(int state) { m_updateRequest = state == 1 ? 1 : 0; }
    int getUpdateVBQuadState() const { return m_updateRequest; }

    /// Copies `quad` into the next free slot, sets the host quad's batch slot to it and returns
    /// it; -1, adding nothing, for NULL or a full batch.
    int addQuad(klQuad* quad);
    /// Copies `quad` into `slot` and writes its vertices: 1; 0, changing nothing, for NULL or a
    /// slot outside the capacity. The host quad's transform node is brought up to date.
    int _setQuad(int slot, klQuad* quad);
    /// The first of the four vertices of `slot`; NULL unless 0 <= slot < quad count.
    klVertex* getVBQuadVertices(int slot);
    /// The batch's copy of the quad in `slot`; NULL unless 0 <= slot < quad count.
    klQuad* getQuad(int slot);

    int getCapacity() const { return m_capacity; }
    int getNumberOfQuads() const { return m_numQuads; }

protected:
    void fillGeometry() override;

private:
    bool holdsSlots() const;
    void writeQuad(int slot, klQuad& quad);
    void _updateVBQuad();

    int m_updateRequest = 0;
    int m_capacity = 0;
    int m_numQuads = 0;
    klQuad* m_pQuads = nullptr; ///< m_capacity quads, tracked array
    int m_numWrittenSlots = 0; ///< one past the last slot whose vertices were written
    int m_requestedCapacity = 0;
};
