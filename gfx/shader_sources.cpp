// The GLSL text of the seven programs. Every program starts with the shared header; slots 1 to 5
// share the vertex transform (rigid when nbones is 0, else skinned by up to four bones).
#include "gfx/shader.h"

// Builds the vertex and fragment text of each program from shared macro pieces, joined as adjacent
// string literals, and hands the pairs out by slot number. For the models, the vertex stage brings
// normal, tangent and viewer vector into eye space as varyings, and the fragment stage works out
// light or reflection from them. The terrain_normals program writes the normal in red and blue and
// the light in green, the layout that the terrain program reads through nmap. Varyings join the
// two stages by name and type, so a change to one side has to be matched on the other.
#define HEADER                                                                                              \
    "#version 120\n"                                                                                        \
    "#define MAX_BONE 10\n"

// Skinning and the rigid transform. Sets eye-space normal, tangent and viewer vector and gl_Position.
#define VERTEX_TRANSFORM                                                                                    \
    "uniform int nbones;\n"                                                                                 \
    "uniform vec3 bone_c[MAX_BONE];\n"                                                                      \
    "uniform vec3 bone_t[MAX_BONE];\n"                                                                      \
    "uniform mat3 bone_r[MAX_BONE];\n"                                                                      \
    "varying vec3 v_normal;\n"                                                                              \
    "varying vec3 v_view;\n"                                                                                \
    "int bone_index(float f) { return int(clamp(f, 0.0, float(MAX_BONE - 1))); }\n"                         \
    "void influence(float w, float f, inout vec3 p, inout vec3 n, inout vec3 t, vec3 tangent) {\n"          \
    "    int b = bone_index(f);\n"                                                                          \
    "    mat3 r = bone_r[b];\n"                                                                             \
    "    p += w * (r * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);\n"                                         \
    "    n += w * (r * gl_Normal);\n"                                                                       \
    "    t += w * (r * tangent);\n"                                                                         \
    "}\n"                                                                                                   \
    "vec3 transform_vertex(vec3 tangent) {\n"                                                               \
    "    if (nbones == 0) {\n"                                                                              \
    "        v_normal = normalize(gl_NormalMatrix * gl_Normal);\n"                                          \
    "        vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"                                                  \
    "        v_view = eye.xyz / eye.w;\n"                                                                   \
    "        gl_Position = ftransform();\n"                                                                 \
    "        return gl_NormalMatrix * tangent;\n"                                                           \
    "    }\n"                                                                                               \
    "    vec3 p = vec3(0.0), n = vec3(0.0), t = vec3(0.0);\n"                                               \
    "    vec4 w = gl_MultiTexCoord2, b = gl_MultiTexCoord3;\n"                                              \
    "    influence(w.x, b.x, p, n, t, tangent);\n"                                                          \
    "    influence(w.y, b.y, p, n, t, tangent);\n"                                                          \
    "    influence(w.z, b.z, p, n, t, tangent);\n"                                                          \
    "    influence(w.w, b.w, p, n, t, tangent);\n"                                                          \
    "    v_view = (gl_ModelViewMatrix * vec4(p, 1.0)).xyz;\n"                                               \
    "    v_normal = normalize(gl_NormalMatrix * n);\n"                                                      \
    "    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);\n"                                      \
    "    return gl_NormalMatrix * t;\n"                                                                     \
    "}\n"

// Per-vertex terms of the directional sun (light 0).
#define VERTEX_LIGHT                                                                                        \
    "varying vec3 v_light;\n"                                                                               \
    "varying vec4 v_diffuse;\n"                                                                             \
    "varying vec4 v_ambient;\n"                                                                             \
    "void light_terms(bool model_ambient) {\n"                                                              \
    "    v_light = normalize(gl_LightSource[0].position.xyz);\n"                                            \
    "    v_diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"                               \
    "    v_ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;\n"                               \
    "    if (model_ambient) v_ambient += gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"               \
    "    v_ambient.a = min(v_ambient.a, 1.0);\n"                                                            \
    "}\n"

// These declarations have to agree with the vertex side: v_normal and v_view are written by
// VERTEX_TRANSFORM, the other three by VERTEX_LIGHT. A vertex text used with this piece therefore
// needs both macros. The terrain fragment text lists its own inputs instead, because its normal
// comes from a picture and there is no v_normal to receive.
#define FRAGMENT_LIGHT_INPUTS                                                                               \
    "varying vec3 v_normal;\n"                                                                              \
    "varying vec3 v_view;\n"                                                                                \
    "varying vec3 v_light;\n"                                                                               \
    "varying vec4 v_diffuse;\n"                                                                             \
    "varying vec4 v_ambient;\n"

// The two light factors; both 0 when the surface faces away from the light.
#define FRAGMENT_LIGHT_FACTORS                                                                              \
    "void light_factors(vec3 n, out float ndl, out float rdl) {\n"                                          \
    "    ndl = dot(n, v_light);\n"                                                                          \
    "    rdl = max(dot(reflect(normalize(v_view), n), v_light), 0.0);\n"                                    \
    "    if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n"                                                        \
    "}\n"                                                                                                   \
    "float specular_power(float rdl, float e) { return pow(max(rdl, 1e-7), e); }\n"

// Exponential fog per fragment: f = e^(-density z).
#define FRAGMENT_FOG                                                                                        \
    "vec3 apply_fog(vec3 c) {\n"                                                                            \
    "    float z = gl_FragCoord.z / gl_FragCoord.w;\n"                                                      \
    "    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);\n"                      \
    "    return mix(gl_Fog.color.rgb, c, f);\n"                                                             \
    "}\n"

// A normal-map texel in the tangent frame of n.
#define FRAGMENT_NORMAL_MAP                                                                                 \
    "varying vec3 v_tangent;\n"                                                                             \
    "uniform sampler2D nmap;\n"                                                                             \
    "vec3 mapped_normal(vec3 n, vec2 st) {\n"                                                               \
    "    vec3 m = texture2D(nmap, st).rgb * 2.0 - 1.0;\n"                                                   \
    "    vec3 t = normalize(v_tangent - n * dot(n, v_tangent));\n"                                          \
    "    vec3 b = cross(n, t);\n"                                                                           \
    "    return normalize(t * m.x + b * m.y + n * m.z);\n"                                                  \
    "}\n"

// The angular environment map: centre straight up, rim straight down.
#define FRAGMENT_ENV_LOOKUP                                                                                 \
    "uniform mat3 envmat;\n"                                                                                \
    "uniform sampler2D tex;\n"                                                                              \
    "vec4 env_texel(vec3 n) {\n"                                                                            \
    "    vec3 v = normalize(envmat * reflect(v_view, n));\n"                                                \
    "    float len = length(v.xz);\n"                                                                       \
    "    vec2 dir = len > 0.0 ? v.xz / len : vec2(0.0);\n"                                                  \
    "    return texture2D(tex, dir * (acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535) + 0.5);\n"         \
    "}\n"

// The returned tangent is dropped, so a zero vector will do as input. For a skinned mesh the four
// weights arrive in texture coordinate 2 and the bone numbers in coordinate 3. The shader does not
// rescale the weights, so they have to add up to 1 or the vertex is pulled towards the origin or
// pushed away from it; an unused influence needs weight 0. With light_terms(true) the ambient
// alpha is a sum, for example 1 + 1 = 2, which the min brings back to 1 before it becomes the
// output alpha.
static const char k_lit_vertex[] = HEADER VERTEX_TRANSFORM VERTEX_LIGHT
    "void main() {\n"
    "    transform_vertex(vec3(0.0));\n"
    "    light_terms(true);\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The interpolated normal is shorter than 1 between vertices, hence the normalize before the light
// factors. The highlight is added after the texture multiply, so a dark texel does not dim it, and
// fog comes last so that it fades the highlight too. The factor 1.4427 in the fog is 1 / ln 2,
// which turns e^x into exp2: density 0.01 at depth 100 gives e^-1, so about 37% of the surface
// colour remains. The floor of 1e-7 in specular_power keeps pow defined when both rdl and the
// exponent are 0.
static const char k_lit_fragment[] = HEADER FRAGMENT_LIGHT_INPUTS FRAGMENT_LIGHT_FACTORS FRAGMENT_FOG
    "uniform sampler2D tex;\n"
    "void main() {\n"
    "    vec3 n = normalize(v_normal);\n"
    "    float ndl, rdl;\n"
    "    light_factors(n, ndl, rdl);\n"
    "    vec4 t = texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec3 c = (v_ambient.rgb + v_diffuse.rgb * ndl) * t.rgb;\n"
    "    c += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb *\n"
    "         specular_power(rdl, gl_FrontMaterial.shininess);\n"
    "    gl_FragColor = vec4(apply_fog(c), v_ambient.a * t.a);\n"
    "}\n";

// No texture coordinate is written, because the fragment stage derives its own from the reflected
// direction. gl_Color travels through gl_FrontColor and arrives in the fragment text as gl_Color,
// where it tints the environment texel. This program has neither sun light nor fog.
static const char k_env_vertex[] = HEADER VERTEX_TRANSFORM
    "void main() {\n"
    "    transform_vertex(vec3(0.0));\n"
    "    gl_FrontColor = gl_Color;\n"
    "}\n";

// v_view may have any length here, since env_texel normalises after reflecting. envmat then turns
// the eye-space reflection into the axes of the map, where y is up. The angle from straight up,
// divided by 2 pi, is the distance from the centre: a level direction (1, 0, 0) has acos(0) = pi /
// 2, which gives 0.25 and so the coordinate (0.75, 0.5). The test on len avoids dividing 0 by 0
// for a direction straight up, which lands on (0.5, 0.5).
static const char k_env_fragment[] = HEADER
    "varying vec3 v_normal;\n"
    "varying vec3 v_view;\n"
    FRAGMENT_ENV_LOOKUP
    "void main() {\n"
    "    gl_FragColor = env_texel(normalize(v_normal)) * gl_Color;\n"
    "}\n";

// The mesh tangent comes in texture coordinate 1 and goes through the same bones and normal matrix
// as the normal, so both end up in eye space, where v_light is too. It is passed on without being
// normalised because mapped_normal does that per fragment. Slot 5 uses this text as well, so its
// varyings have to suit both fragment texts.
static const char k_norm_lit_vertex[] = HEADER VERTEX_TRANSFORM VERTEX_LIGHT
    "varying vec3 v_tangent;\n"
    "void main() {\n"
    "    v_tangent = transform_vertex(gl_MultiTexCoord1.xyz);\n"
    "    light_terms(true);\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// Same lighting as the lit program, but the normal is bent by nmap, read at the coordinates of the
// colour texture. A texel of (0.5, 0.5, 1) unpacks to (0, 0, 1) and leaves the vertex normal as it
// was. mapped_normal first takes out the part of the tangent that lies along n, so the mesh has to
// supply a tangent that is neither zero nor parallel to the normal; otherwise a zero vector would
// be normalised, which has no defined result.
static const char k_norm_lit_fragment[] = HEADER FRAGMENT_LIGHT_INPUTS FRAGMENT_LIGHT_FACTORS FRAGMENT_FOG
    FRAGMENT_NORMAL_MAP
    "uniform sampler2D tex;\n"
    "void main() {\n"
    "    vec3 n = mapped_normal(normalize(v_normal), gl_TexCoord[0].st);\n"
    "    float ndl, rdl;\n"
    "    light_factors(n, ndl, rdl);\n"
    "    vec4 t = texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec3 c = (v_ambient.rgb + v_diffuse.rgb * ndl) * t.rgb;\n"
    "    c += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb *\n"
    "         specular_power(rdl, gl_FrontMaterial.shininess);\n"
    "    gl_FragColor = vec4(apply_fog(c), v_ambient.a * t.a);\n"
    "}\n";

// Texture coordinate 0 is passed on for the normal map alone; the environment picture is addressed
// by direction. The tangent is needed for the same reason as in the lit normal-map program.
static const char k_norm_env_vertex[] = HEADER VERTEX_TRANSFORM
    "varying vec3 v_tangent;\n"
    "void main() {\n"
    "    v_tangent = transform_vertex(gl_MultiTexCoord1.xyz);\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// Here tex is the environment picture and not a surface colour, so the caller has to bind it
// accordingly. The normal is bent before the reflection is taken, which is what makes the bumps
// distort the mirrored surroundings. The two varyings are written out by hand because
// FRAGMENT_LIGHT_INPUTS would also declare light inputs that the vertex text does not write.
static const char k_norm_env_fragment[] = HEADER
    "varying vec3 v_normal;\n"
    "varying vec3 v_view;\n"
    FRAGMENT_NORMAL_MAP FRAGMENT_ENV_LOOKUP
    "void main() {\n"
    "    vec3 n = mapped_normal(normalize(v_normal), gl_TexCoord[0].st);\n"
    "    gl_FragColor = env_texel(n) * gl_Color;\n"
    "}\n";

// The specular map takes the place of the material's highlight: its colour is the strength and its
// alpha the exponent, from 0.125 at alpha 0 upwards. Full alpha is reserved to mean the material's
// own shininess: 1.0 gives 128.125, above the limit of 127.875, while the next lower 8-bit value,
// 254 / 255, gives about 127.62 and is still used as an exponent. A map without an alpha channel
// reads as alpha 1 and so falls back to the material.
static const char k_norm_spec_fragment[] = HEADER FRAGMENT_LIGHT_INPUTS FRAGMENT_LIGHT_FACTORS FRAGMENT_FOG
    FRAGMENT_NORMAL_MAP
    "uniform sampler2D tex;\n"
    "uniform sampler2D smap;\n"
    "void main() {\n"
    "    vec3 n = mapped_normal(normalize(v_normal), gl_TexCoord[0].st);\n"
    "    float ndl, rdl;\n"
    "    light_factors(n, ndl, rdl);\n"
    "    vec4 t = texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "    float e = s.a * 128.0 + 0.125;\n"
    "    if (e >= 127.875) e = gl_FrontMaterial.shininess;\n"
    "    vec3 c = (v_ambient.rgb + v_diffuse.rgb * ndl) * t.rgb;\n"
    "    c += s.rgb * gl_LightSource[0].specular.rgb * specular_power(rdl, e);\n"
    "    gl_FragColor = vec4(apply_fog(c), v_ambient.a * t.a);\n"
    "}\n";

// Texture matrix 1 maps the vertex position to a place in the base picture, so the caller has to
// load that matrix before drawing. The division by w happens per vertex, which interpolates
// exactly as long as w is the same across the patch.
static const char k_terrain_normals_vertex[] = HEADER
    "varying vec2 v_base;\n"
    "void main() {\n"
    "    gl_Position = ftransform();\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    vec4 b = gl_TextureMatrix[1] * gl_Vertex;\n"
    "    v_base = b.xy / b.w;\n"
    "}\n";

// Lays a detail normal over the base normal. Blue is the up axis of the detail picture, hence the
// swapped channels. The screen derivatives of s give the direction in which the patch lies in the
// target, and m0 and m1 turn the normal with it; when s grows along x, m0 is (1, 0) and nothing
// turns. A flat base normal gives the unit axes, so the detail passes unchanged. Since y is not
// stored, normals that are nearly level are cut to length 126 / 128, which lets the reader rebuild
// y as about 0.18 and not 0.
static const char k_terrain_normals_fragment[] = HEADER
    "uniform sampler2D tex;\n"
    "uniform sampler2D base;\n"
    "varying vec2 v_base;\n"
    "void main() {\n"
    "    vec2 g = vec2(dFdx(gl_TexCoord[0].s), -dFdy(gl_TexCoord[0].s));\n"
    "    vec2 m0 = length(g) > 0.0 ? normalize(g) : vec2(1.0, 0.0);\n"
    "    vec2 m1 = vec2(-m0.y, m0.x);\n"
    "    vec4 d = texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec3 n = vec3(d.r, d.b, d.g) * 2.0 - 1.0;\n"
    "    n.x = -n.x;\n"
    "    vec2 xz = vec2(n.x, n.z);\n"
    "    n.x = dot(xz, m0);\n"
    "    n.z = dot(xz, m1);\n"
    "    vec4 b = texture2D(base, v_base);\n"
    "    float light = b.g;\n"
    "    vec3 bn = vec3(b.r * 2.0 - 1.0, 0.0, b.b * 2.0 - 1.0);\n"
    "    bn.y = sqrt(max(1.0 - bn.x * bn.x - bn.z * bn.z, 0.0));\n"
    "    vec3 r0 = vec3(1.0, 0.0, 0.0);\n"
    "    vec3 r1 = bn;\n"
    "    vec3 r2 = normalize(cross(r0, r1));\n"
    "    r0 = normalize(cross(r1, r2));\n"
    "    n = normalize(r0 * n.x + r1 * n.y + r2 * n.z);\n"
    "    if (length(n.xz) > 126.0 / 128.0) {\n"
    "        n.y = 0.0;\n"
    "        n = normalize(n) * (126.0 / 128.0);\n"
    "    }\n"
    "    vec3 o = (n + 1.0) * 0.5;\n"
    "    gl_FragColor = vec4(o.x, light, o.z, d.a);\n"
    "}\n";

// Terrain is not skinned, so this text leaves out VERTEX_TRANSFORM and sets v_view and gl_Position
// itself. light_terms(false) keeps the scene-wide ambient out, leaving just the ambient of the
// light times that of the material.
static const char k_terrain_vertex[] = HEADER VERTEX_LIGHT
    "varying vec3 v_view;\n"
    "void main() {\n"
    "    vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
    "    v_view = eye.xyz / eye.w;\n"
    "    gl_Position = ftransform();\n"
    "    light_terms(false);\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";

// The normal is rebuilt from red and blue with y as the positive root, so the map can hold only
// upward normals; the max guards the root against rounding below 0. It is in object space, hence
// gl_NormalMatrix here and not in the vertex text. Green scales the sun's diffuse and highlight
// but not the ambient part, so a factor of 0 still shows ambient colour. In smap red is the
// strength and green the exponent. The light factors repeat FRAGMENT_LIGHT_FACTORS inline, so a
// change to that formula belongs in both places.
static const char k_terrain_fragment[] = HEADER FRAGMENT_FOG
    "varying vec3 v_view;\n"
    "varying vec3 v_light;\n"
    "varying vec4 v_diffuse;\n"
    "varying vec4 v_ambient;\n"
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform sampler2D smap;\n"
    "void main() {\n"
    "    vec4 m = texture2D(nmap, gl_TexCoord[0].st);\n"
    "    float factor = m.g;\n"
    "    vec3 n = vec3(m.r * 2.0 - 1.0, 0.0, m.b * 2.0 - 1.0);\n"
    "    n.y = sqrt(max(1.0 - n.x * n.x - n.z * n.z, 0.0));\n"
    "    n = normalize(gl_NormalMatrix * n);\n"
    "    float ndl = dot(n, v_light);\n"
    "    float rdl = max(dot(reflect(normalize(v_view), n), v_light), 0.0);\n"
    "    if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n"
    "    vec4 t = texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "    vec3 c = (v_ambient.rgb + v_diffuse.rgb * ndl * factor) * t.rgb;\n"
    "    c += s.r * gl_LightSource[0].specular.rgb * pow(max(rdl, 1e-7), s.g * 128.0 + 0.125) * factor;\n"
    "    gl_FragColor = vec4(apply_fog(c), v_ambient.a * t.a);\n"
    "}\n";

// The row number is the slot number, so the order matters and the empty first row has to stay.
// Rows not written out, if SHADER_SLOTS grows, are filled with null pointers.
static const ShaderSource k_sources[SHADER_SLOTS] = {
    {nullptr, nullptr, nullptr},
    {"lit", k_lit_vertex, k_lit_fragment},
    {"env", k_env_vertex, k_env_fragment},
    {"norm_lit", k_norm_lit_vertex, k_norm_lit_fragment},
    {"norm_env", k_norm_env_vertex, k_norm_env_fragment},
    {"norm_spec_lit", k_norm_lit_vertex, k_norm_spec_fragment},
    {"terrain_normals", k_terrain_normals_vertex, k_terrain_normals_fragment},
    {"terrain", k_terrain_vertex, k_terrain_fragment},
};

// The result points into the static table, so it stays valid for the whole run and is not to be
// freed. Slot 0, negative slots and slots from SHADER_SLOTS up give null, which the caller has to
// test for.
const ShaderSource *shader_source(int slot)
{
    return slot >= 1 && slot < SHADER_SLOTS ? &k_sources[slot] : nullptr;
}
