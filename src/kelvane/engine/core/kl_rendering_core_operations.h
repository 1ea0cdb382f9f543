#pragma once

/// The rendering core's own operations, once, in the order of their virtual slots (20 to 227;
/// slots 0 to 19 are the plug-in base's). The interface, the NULL core and any core built for
/// tests are all generated from this list, so the slot order is stated here and nowhere else.
///
/// Each row is OP(result type, name, (parameters), (arguments), NULL core's answer): the
/// NULL core accepts every call, draws nothing and gives that answer.
///
/// Argument codes: `int state` is a KL_RENDER_STATE; comparison, stencil-operation and
/// blending-factor codes are the KL_CMP_*, KL_STENCIL_* and KL_BLEND_* constants of the render
/// state record (kl_render_state.h). `_setFaceCullingMode` keeps its name but receives a depth
/// comparison code (KL_CMP_*), not a culling mode.
#define KL_RENDERING_CORE_OPERATIONS(OP)                                                                     \
    OP(void, _buildOpenGLExtensionsList, (klLinkedList * extensions), (extensions), 0)                       \
    OP(void, _destroyOpenGLExtensionsList, (klLinkedList * extensions), (extensions), 0)                     \
    OP(void, _beginFrameRendering, (), (), 0)                                                                \
    OP(void, _endFrameRendering, (), (), 0)                                                                  \
    OP(void, _clearDepthBuffer, (float depth), (depth), 0)                                                   \
    OP(void, _clearColorBuffer, (float r, float g, float b, float a), (r, g, b, a), 0)                       \
    OP(void, _clearStencilBuffer, (std::uint32_t value), (value), 0)                                         \
    OP(void, _clearDepthStencilBuffers, (float depth, std::uint32_t stencil), (depth, stencil), 0)           \
    OP(void, _enable, (int state), (state), 0)                                                               \
    OP(void, _disable, (int state), (state), 0)                                                              \
    OP(int, _isEnabled, (int state), (state), 1)                                                             \
    OP(void, _setDepthTestFunction, (int comparison), (comparison), 0)                                       \
    OP(void, _setViewMatrix, (const klMatrix4* matrix), (matrix), 0)                                         \
    OP(void, _getViewMatrix, (klMatrix4 * matrix), (matrix), 0)                                              \
    OP(void, _getTransposeModelViewMatrix, (klMatrix4 * matrix), (matrix), 0)                                \
    OP(void, _activeCurrentViewMatrix, (), (), 0)                                                            \
    OP(void, _setProjectionMatrix, (const klMatrix4* matrix), (matrix), 0)                                   \
    OP(void, _activeCurrentProjectionMatrix, (), (), 0)                                                      \
    OP(void, _getProjectionMatrix, (klMatrix4 * matrix), (matrix), 0)                                        \
    OP(void, _setModelMatrix, (const klMatrix4* matrix), (matrix), 0)                                        \
    OP(void, _concatWithCurrentViewMatrix, (const klMatrix4* matrix), (matrix), 0)                           \
    OP(void, _setModelViewMatrix, (const klMatrix4* matrix), (matrix), 0)                                    \
    OP(void, _getModelViewMatrix, (klMatrix4 * matrix), (matrix), 0)                                         \
    OP(void, _getTextureMatrix, (klMatrix4 * matrix, int unit), (matrix, unit), 0)                           \
    OP(void, _setTextureMatrix, (const klMatrix4* matrix, int unit), (matrix, unit), 0)                      \
    OP(void, _setTextureMatrixToIdentity, (int unit), (unit), 0)                                             \
    OP(void, _setViewport, (const klViewport* viewport), (viewport), 0)                                      \
    OP(void, _getViewport, (klViewport * viewport), (viewport), 0)                                           \
    OP(void, _getViewportScalingMatrix, (klMatrix4 * matrix), (matrix), 0)                                   \
    OP(void, _setOrthographicProjection,                                                                     \
        (float left, float right, float bottom, float top, float nearDepth, float farDepth),                 \
        (left, right, bottom, top, nearDepth, farDepth), 0)                                                  \
    OP(void, _setPerspectiveProjection, (float fovY, float aspect, float nearDepth, float farDepth),         \
        (fovY, aspect, nearDepth, farDepth), 0)                                                              \
    OP(void, _setViewOrtho, (), (), 0)                                                                       \
    OP(void, _setShadingMode, (int mode), (mode), 0)                                                         \
    OP(void, _setGlobalAmbientLight, (float r, float g, float b), (r, g, b), 0)                              \
    OP(void, _enableLight, (const klLightData* light), (light), 0)                                           \
    OP(void, _disableLight, (const klLightData* light), (light), 0)                                          \
    OP(void, _disableAllLights, (), (), 0)                                                                   \
    OP(void, _updateLight, (const klLightData* light), (light), 0)                                           \
    OP(int, _isLightAddingPossible, (), (), 0)                                                               \
    OP(void, _zeroLightColor, (int light), (light), 0)                                                       \
    OP(void, _restoreLightColor, (int light), (light), 0)                                                    \
    OP(void, _setMaterial, (const klMaterial* material), (material), 0)                                      \
    OP(void, _loadTexture, (klTextureContext * texture), (texture), 0)                                       \
    OP(void, _loadTexture2D, (klTextureContext * texture), (texture), 0)                                     \
    OP(void, _loadCompressedTexture2D, (klTextureContext * texture), (texture), 0)                           \
    OP(void, _loadTextureCubeMap, (klTextureContext * texture), (texture), 0)                                \
    OP(void, _loadCompressedTextureCubeMap, (klTextureContext * texture), (texture), 0)                      \
    OP(int, _isTextureResident, (klTextureContext * texture), (texture), 0)                                  \
    OP(void, _unloadTexture, (klTextureContext * texture), (texture), 0)                                     \
    OP(void, _setTextureAddressingMode, (klTextureContext * texture, int mode), (texture, mode), 0)          \
    OP(void, _renderToTexture, (klTextureContext * texture, int unit), (texture, unit), 0)                   \
    OP(void, _bindAndLoadTexture, (klTextureContext * texture, int unit), (texture, unit), 0)                \
    OP(void, _bindTexture, (klTextureContext * texture, int unit), (texture, unit), 0)                       \
    OP(void, _setTextureCoordsGenMode, (klTextureContext * texture, int mode), (texture, mode), 0)           \
    OP(void, _setTextureCubeMapAddressingMode, (klTextureContext * texture, int mode), (texture, mode), 0)   \
    OP(void, _setTextureCubeMapFilteringMode, (klTextureContext * texture, int mode), (texture, mode), 0)    \
    OP(void, _setTextureFilteringAnisotropicValue, (klTextureContext * texture, int value),                  \
        (texture, value), 0)                                                                                 \
    OP(void, _setTextureFilteringMode, (klTextureContext * texture, int mode), (texture, mode), 0)           \
    OP(void, _setTextureFunction, (klTextureContext * texture, int function), (texture, function), 0)        \
    OP(void, _updateTexture, (klTextureContext * texture, int unit), (texture, unit), 0)                     \
    OP(void, _initMultiTexturing, (), (), 0)                                                                 \
    OP(int, _isMultitexturingSupportEnabled, (), (), 0)                                                      \
    OP(void, _resetTexturingUnits, (), (), 0)                                                                \
    OP(void, _setAlphaTestFunction, (int comparison, float reference), (comparison, reference), 0)           \
    OP(void, _setBlendingFactors, (int source, int destination), (source, destination), 0)                   \
    OP(void, _setFaceCullingMode, (int depthComparison), (depthComparison), 0)                               \
    OP(void, _setDepthRange, (float nearDepth, float farDepth), (nearDepth, farDepth), 0)                    \
    OP(void, _setStencilMask, (std::uint32_t mask), (mask), 0)                                               \
    OP(void, _setStencilTestFunction, (int comparison, std::uint32_t reference, std::uint32_t mask),         \
        (comparison, reference, mask), 0)                                                                    \
    OP(void, _setStencilTestOperation, (int fail, int depthFail, int pass), (fail, depthFail, pass), 0)      \
    OP(void, _setStencilTestTwoSidesOperation, (int face, int fail, int depthFail, int pass),                \
        (face, fail, depthFail, pass), 0)                                                                    \
    OP(void, _renderVertex, (const klVertex* vertex), (vertex), 0)                                           \
    OP(void, _renderVerticesList, (const klVertex* vertices, int mode, int count), (vertices, mode, count),  \
        0)                                                                                                   \
    OP(void, _setPointSize, (float size), (size), 0)                                                         \
    OP(void, _renderPoint, (const float* position, float size, const float* color), (position, size, color), \
        0)                                                                                                   \
    OP(void, _initPointSprite, (), (), 0)                                                                    \
    OP(void, _deinitPointSprite, (), (), 0)                                                                  \
    OP(void, _renderLine, (const klVertex* start, const klVertex* end), (start, end), 0)                     \
    OP(void, _renderVectorField,                                                                             \
        (const klVectorFieldVertex* vectors, int count, const klVector4* color, int mode),                   \
        (vectors, count, color, mode), 0)                                                                    \
    OP(void, _setLineSize, (float size), (size), 0)                                                          \
    OP(void, _renderTriangle, (const klVertex* a, const klVertex* b, const klVertex* c), (a, b, c), 0)       \
    OP(void, _renderTriangleFast, (const klVertex* vertices), (vertices), 0)                                 \
    OP(void, _renderQuad, (const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d),      \
        (a, b, c, d), 0)                                                                                     \
    OP(void, _renderQuad_v0, (const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d),   \
        (a, b, c, d), 0)                                                                                     \
    OP(void, _renderQuad_v1, (const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d),   \
        (a, b, c, d), 0)                                                                                     \
    OP(void, _renderQuad_v2, (const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d),   \
        (a, b, c, d), 0)                                                                                     \
    OP(void, _renderQuad_v3, (const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d),   \
        (a, b, c, d), 0)                                                                                     \
    OP(void, _renderCurve, (int count, const klVector4* points, float r, float g, float b),                  \
        (count, points, r, g, b), 0)                                                                         \
    OP(int, _createVertexBuffer, (klMeshData * mesh, int usage), (mesh, usage), 1)                           \
    OP(void, _destroyVertexBuffer, (klMeshData * mesh, int usage), (mesh, usage), 0)                         \
    OP(int, _createIndexBuffer, (klMeshData * mesh, int usage), (mesh, usage), 1)                            \
    OP(void, _destroyIndexBuffer, (klMeshData * mesh, int usage), (mesh, usage), 0)                          \
    OP(void, _updateVertexBuffer, (klMeshData * mesh, int usage), (mesh, usage), 0)                          \
    OP(void, _updateIndexBuffer, (klMeshData * mesh, int usage), (mesh, usage), 0)                           \
    OP(void, _meshPreprocessing, (klMeshData * mesh), (mesh), 0)                                             \
    OP(void, _renderPointMesh, (const klMeshData* mesh), (mesh), 0)                                          \
    OP(void, _renderWireframeMesh, (const klMeshData* mesh), (mesh), 0)                                      \
    OP(void, _renderMesh, (const klMeshData* mesh), (mesh), 0)                                               \
    OP(void, _renderIndexedTriangles,                                                                        \
        (const klVertex* vertices, const klMeshFace* faces, int count, int first),                           \
        (vertices, faces, count, first), 0)                                                                  \
    OP(void, _renderIndexedQuads, (const klVertex* vertices, const int* indices, int count, int first),      \
        (vertices, indices, count, first), 0)                                                                \
    OP(void, _renderNonTexturedMesh, (const klMeshData* mesh), (mesh), 0)                                    \
    OP(void, _renderMultitexturedMesh_v1, (const klMeshData* mesh), (mesh), 0)                               \
    OP(void, _renderMultitexturedMesh_v2, (const klMeshData* mesh), (mesh), 0)                               \
    OP(void, _renderMultitexturedMesh_v3, (const klMeshData* mesh), (mesh), 0)                               \
    OP(void, _renderMultitexturedMesh_v4, (const klMeshData* mesh), (mesh), 0)                               \
    OP(void, _renderMultitexturedMesh, (const klMeshData* mesh, int units), (mesh, units), 0)                \
    OP(void, _setPolygonRenderingMode, (int mode), (mode), 0)                                                \
    OP(void, _renderBoundingBox, (const klAxisAlignedBoundingBox* box, float r, float g, float b),           \
        (box, r, g, b), 0)                                                                                   \
    OP(void, _renderDisc, (float radius, int slices, float r, float g, float b), (radius, slices, r, g, b),  \
        0)                                                                                                   \
    OP(void, _renderSphere, (float radius, int slices, float r, float g, float b),                           \
        (radius, slices, r, g, b), 0)                                                                        \
    OP(void, _setFogParameters,                                                                              \
        (int mode, float start, float end, float density, const klRGBAFloatColor* color),                    \
        (mode, start, end, density, color), 0)                                                               \
    OP(klHardwareCaps*, _getHardwareCaps, (), (), nullptr)                                                   \
    OP(int, _getMaxNumberOfTexturingUnits, (), (), 0)                                                        \
    OP(klLinkedList*, _get_FSAA_SamplesList, (), (), nullptr)                                                \
    OP(float, _getAnisotropicTextureFilteringMaxValue, (), (), 0.0f)                                         \
    OP(const char*, _getFragmentProgramVersion, (), (), nullptr)                                             \
    OP(const char*, _getVertexProgramVersion, (), (), nullptr)                                               \
    OP(const char*, _getLatestPixelShaderCompilationOutput, (), (), nullptr)                                 \
    OP(const char*, _getLatestVertexShaderCompilationOutput, (), (), nullptr)                                \
    OP(const char*, _getVendorString, (), (), "Kelvane NULL RC")                                             \
    OP(const char*, _getAPIVersionString, (), (), "Kelvane NULL RC.")                                        \
    OP(const char*, _getRendererString, (), (), "Kelvane NULL RC.")                                          \
    OP(const char*, _getDriverString, (), (), nullptr)                                                       \
    OP(void, _setVerticalSyncState, (int state), (state), 0)                                                 \
    OP(unsigned int, _createFont, (const char* face, int size, klWindowRenderingContext* context),           \
        (face, size, context), 0xFFFFFFFFu)                                                                  \
    OP(void, _destroyFont, (unsigned int font, klWindowRenderingContext* context), (font, context), 0)       \
    OP(void, _renderFont, (unsigned int font, const char* text, int x, int y, float r, float g, float b),    \
        (font, text, x, y, r, g, b), 0)                                                                      \
    OP(void, _renderFontAbsoluteCoordinates,                                                                 \
        (unsigned int font, const char* text, float x, float y, float z, float r, float g, float b),         \
        (font, text, x, y, z, r, g, b), 0)                                                                   \
    OP(void, _getColorBufferSize, (int* byteSize, int* width, int* height), (byteSize, width, height), 0)    \
    OP(void, _getColorBuffer, (unsigned char* pixels), (pixels), 0)                                          \
    OP(void, _pushRenderStates, (), (), 0)                                                                   \
    OP(void, _popRenderStates, (), (), 0)                                                                    \
    OP(int, _generateNormalisationCubeMap, (int size), (size), 0)                                            \
    OP(int, _initTextureNormalisationCubeMap, (klTextureContext * texture, int size), (texture, size), 0)    \
    OP(void, _renderMeshDOT3BumpMapDiffuse_v0, (const klMeshData* mesh, const klMaterial* material),         \
        (mesh, material), 0)                                                                                 \
    OP(void, _renderMeshDOT3BumpMapDiffuse_v1, (const klMeshData* mesh, const klMaterial* material),         \
        (mesh, material), 0)                                                                                 \
    OP(void, _renderMeshDOT3BumpMapDiffuse_v2, (const klMeshData* mesh, const klMaterial* material),         \
        (mesh, material), 0)                                                                                 \
    OP(int, _getCombinedShaderMaxTextureUnits, (), (), 0)                                                    \
    OP(int, _isDepthClampSupported, (), (), 0)                                                               \
    OP(int, _isStencilTwoSideSupported, (), (), 0)                                                           \
    OP(int, _isPointSpriteSupported, (), (), 0)                                                              \
    OP(float, _getPointSpriteMaxSize, (), (), 1.0f)                                                          \
    OP(int, _getMaxNumberOfLights, (), (), 0)                                                                \
    OP(int, _getMaxPixelShaderInstructions, (), (), 0)                                                       \
    OP(int, _getMaxTextureSize, (), (), 0)                                                                   \
    OP(int, _getMaxVertexShaderInstructions, (), (), 0)                                                      \
    OP(int, _getNumberOfVBO, (), (), 0)                                                                      \
    OP(int, _getPixelShaderMaxTextureUnits, (), (), 0)                                                       \
    OP(int, _getVBOSize, (), (), 0)                                                                          \
    OP(int, _isS3TCSupported, (), (), 0)                                                                     \
    OP(int, WRC_create, (klWindowRenderingContext * context), (context), 1)                                  \
    OP(void, WRC_destroy, (klWindowRenderingContext * context), (context), 0)                                \
    OP(void, WRC_setCurrent, (klWindowRenderingContext * context), (context), 0)                             \
    OP(void, WRC_getCurrent, (klWindowRenderingContext * context), (context), 0)                             \
    OP(void, WRC_copy, (klWindowRenderingContext * target, klWindowRenderingContext * source),               \
        (target, source), 0)                                                                                 \
    OP(void, WRC_share, (klWindowRenderingContext * first, klWindowRenderingContext * second),               \
        (first, second), 0)                                                                                  \
    OP(void, WRC_displayFrameBuffer, (klWindowRenderingContext * context), (context), 0)                     \
    OP(int, _getVertexShaderMaxTextureUnits, (), (), 0)                                                      \
    OP(int, _isFrameBufferObjectSupported, (), (), 0)                                                        \
    OP(int, _isHLSLSupported, (), (), 0)                                                                     \
    OP(int, _isHardwareBumpMappingSupported, (), (), 0)                                                      \
    OP(int, _isHardwareVertexBufferSupported, (), (), 0)                                                     \
    OP(int, _isPixelBufferObjectSupported, (), (), 0)                                                        \
    OP(std::uint32_t, _createShaderObject,                                                                   \
        (const char* vertexSource, const char* pixelSource, const char* name),                               \
        (vertexSource, pixelSource, name), 0)                                                                \
    OP(int, _isPixelShaderSupported, (), (), 0)                                                              \
    OP(int, _isTextureCombinersSupported, (), (), 0)                                                         \
    OP(void, _destroyShaderObject, (std::uint32_t program), (program), 0)                                    \
    OP(void, _activeShaderObject, (std::uint32_t program), (program), 0)                                     \
    OP(void, _setShaderConstant1f, (const char* name, float x), (name, x), 0)                                \
    OP(void, _setShaderConstant2f, (const char* name, float x, float y), (name, x, y), 0)                    \
    OP(void, _setShaderConstant3f, (const char* name, float x, float y, float z), (name, x, y, z), 0)        \
    OP(void, _setShaderConstant4f, (const char* name, const klVector4* value), (name, value), 0)             \
    OP(void, _setShaderConstant1i, (const char* name, int value), (name, value), 0)                          \
    OP(void, _setShaderConstant3x3f, (const char* name, const float* values), (name, values), 0)             \
    OP(void, _setShaderConstant4x4f, (const char* name, const float* values), (name, values), 0)             \
    OP(void, _setShaderConstant4x4f, (const char* name, const klMatrix4* matrix), (name, matrix), 0)         \
    OP(void, _bindVertexAttrib, (std::uint32_t program, int index, const char* name),                        \
        (program, index, name), 0)                                                                           \
    OP(void, _setDepthBias, (float factor, float units), (factor, units), 0)                                 \
    OP(void, _project2DViewportPositionIn3DWorldSpace, (const klVector4* position, klVector4* result),       \
        (position, result), 0)                                                                               \
    OP(void, _project2DViewportPositionIn3DWorldSpace,                                                       \
        (float x, float y, float* outX, float* outY, float* outZ), (x, y, outX, outY, outZ), 0)              \
    OP(void, _project3DPositionIn2DViewport, (const klVector4* position, klVector4* result),                 \
        (position, result), 0)                                                                               \
    OP(void, _project3DPositionIn2DViewport, (float x, float y, float* outX, float* outY, float* outZ),      \
        (x, y, outX, outY, outZ), 0)                                                                         \
    OP(void, _setUserClipPlane, (int plane, const float* equation), (plane, equation), 0)                    \
    OP(int, _isTextureCubeMappingSupported, (), (), 0)                                                       \
    OP(void, _applyRenderingStates, (const klRenderStateData* states, klBitset32 groups), (states, groups),  \
        0)                                                                                                   \
    OP(void, _activeTextureUnit, (std::int32_t unit), (unit), 0)                                             \
    OP(void, _enableTex2D, (std::int32_t unit), (unit), 0)                                                   \
    OP(void, _disableTex2D, (std::int32_t unit), (unit), 0)                                                  \
    OP(void, _enableTexCubeMap, (std::int32_t unit), (unit), 0)                                              \
    OP(void, _disableTexCubeMap, (std::int32_t unit), (unit), 0)                                             \
    OP(void, _tex2DBind, (klTextureContext * texture), (texture), 0)                                         \
    OP(void, _tex2DUpdate, (klTextureContext * texture), (texture), 0)                                       \
    OP(void, _tex2DAddressingMode, (klTextureContext * texture), (texture), 0)                               \
    OP(void, _tex2DFilteringMode, (klTextureContext * texture), (texture), 0)                                \
    OP(void, _texCubeMapBind, (klTextureContext * texture), (texture), 0)                                    \
    OP(void, _texCubeMapUpdate, (klTextureContext * texture), (texture), 0)                                  \
    OP(void, _texCubeMapAddressingMode, (klTextureContext * texture), (texture), 0)                          \
    OP(void, _texCubeMapFilteringMode, (klTextureContext * texture), (texture), 0)                           \
    OP(void, _texFilteringAnisotropicValue, (klTextureContext * texture), (texture), 0)                      \
    OP(void, _texFunction, (klTextureContext * texture), (texture), 0)                                       \
    OP(void, _texGenMode, (klTextureContext * texture), (texture), 0)                                        \
    OP(void, _texMatrix, (klTextureContext * texture), (texture), 0)                                         \
    OP(std::uint32_t, _getTextureMemoryOccupation, (), (), 0)                                                \
    OP(std::uint32_t, _getTextureMemorySize, (klTextureContext * texture), (texture), 0)                     \
    OP(std::uint32_t, _getCompressedTextureRawData,                                                          \
        (klTextureContext * texture, unsigned char* pixels, int level, int face),                            \
        (texture, pixels, level, face), 0)                                                                   \
    OP(void, _getRenderingCoreContext, (klRenderingCoreContext * context), (context), 0)                     \
    OP(void, _setRenderingCoreContext, (klRenderingCoreContext * context), (context), 0)                     \
    OP(int, _isVertexShaderSupported, (), (), 0)
