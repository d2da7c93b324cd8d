/*
 * Draws with a material, up to three directional lights, texture and fog, using one shader program
 * per combination of lighting mode, texture and specular. OnApply picks the combination from the
 * public fields, Use binds its program, building it on first need, and the uniforms are then
 * written afresh from the fields. The sources are shared by all effects and the programs belong to
 * the device, while each effect keeps its own table of program pointers and uniform locations.
 * Changes to the fields therefore reach GL at the next OnApply.
 */
#include "framework/graphics/BasicEffect.h"

#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/graphics/Texture2D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace kitmoor {

namespace {

// Shared by both stages: the framework's lighting of three directional lights. Diffuse is
// sum(N·-L × light diffuse) × material diffuse + emissive (ambient folded into emissive), specular is
// sum((N·H)^power × light specular) × material specular, with H = normalize(eye - L); a light behind
// the surface adds neither.
//
// The switches are compiled in (LIGHTING 0 off, 1 per vertex, 2 per pixel; TEXTURED; SPECULAR), one
// program for each combination in use: a software rasterizer runs both sides of a branch on a
// uniform for every pixel, so a uniform switch costs what it skips. A program without SPECULAR is
// only used where the specular term is zero, so it leaves out an addition of zero.
#define KITMOOR_LIGHTS                                                                                      \
    "uniform vec4 DiffuseColor;\n"                                                                          \
    "uniform vec3 EmissiveColor;\n"                                                                         \
    "uniform vec3 SpecularColor;\n"                                                                         \
    "uniform float SpecularPower;\n"                                                                        \
    "uniform vec3 EyePosition;\n"                                                                           \
    "uniform vec3 LightDirection[3];\n"                                                                     \
    "uniform vec3 LightDiffuse[3];\n"                                                                       \
    "uniform vec3 LightSpecular[3];\n"                                                                      \
    "void ComputeLights(vec3 eye, vec3 normal, out vec3 diffuse, out vec3 specular) {\n"                    \
    "    vec3 diffuseSum = vec3(0.0);\n"                                                                    \
    "    vec3 specularSum = vec3(0.0);\n"                                                                   \
    "    for (int i = 0; i < 3; ++i) {\n"                                                                   \
    "        vec3 direction = LightDirection[i];\n"                                                         \
    "        float dotL = dot(-direction, normal);\n"                                                       \
    "        float lit = step(0.0, dotL);\n"                                                                \
    "        diffuseSum += lit * dotL * LightDiffuse[i];\n"                                                 \
    "#if SPECULAR\n"                                                                                        \
    "        float dotH = dot(normalize(eye - direction), normal);\n"                                       \
    "        float base = max(dotH, 0.0) * lit;\n"                                                          \
    "        specularSum += (base > 0.0 ? pow(base, SpecularPower) : 0.0) * LightSpecular[i];\n"            \
    "#endif\n"                                                                                              \
    "    }\n"                                                                                               \
    "    diffuse = diffuseSum * DiffuseColor.rgb + EmissiveColor;\n"                                        \
    "    specular = specularSum * SpecularColor;\n"                                                         \
    "}\n"

// Without the version line, which the switches follow.
constexpr const char* VertexSource =
    "in vec4 Position;\n"
    "in vec4 Color;\n"
    "in vec2 TexCoord;\n"
    "in vec3 Normal;\n"
    "uniform mat4 World;\n"
    "uniform mat4 WorldViewProj;\n"
    "uniform mat3 WorldInverseTranspose;\n"
    "uniform vec4 FogVector;\n"
    "uniform bool VertexColorEnabled;\n"
    "uniform float PosFixup;\n" KITMOOR_LIGHTS
    "out vec4 vDiffuse;\n"
    "out vec4 vSpecular;\n"
    "out vec2 vTexCoord;\n"
    "out vec3 vPositionWS;\n"
    "out vec3 vNormalWS;\n"
    "void main() {\n"
    "    vec4 positionWS = World * Position;\n"
    "    gl_Position = WorldViewProj * Position;\n"
    "    gl_Position.y *= PosFixup;\n"
    "    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n"
    "    vec4 color = VertexColorEnabled ? Color : vec4(1.0);\n"
    "    vSpecular = vec4(0.0, 0.0, 0.0, clamp(dot(Position, FogVector), 0.0, 1.0));\n"
    "    vec3 normalWS = WorldInverseTranspose * Normal;\n"
    "#if LIGHTING == 1\n"
    "    vec3 diffuse;\n"
    "    vec3 specular;\n"
    "    ComputeLights(normalize(EyePosition - positionWS.xyz), normalize(normalWS), diffuse, specular);\n"
    "    vDiffuse = vec4(diffuse, DiffuseColor.a) * color;\n"
    "#if SPECULAR\n"
    "    vSpecular.rgb = specular;\n"
    "#endif\n"
    "#elif LIGHTING == 2\n"
    "    vDiffuse = vec4(1.0, 1.0, 1.0, DiffuseColor.a) * color;\n"
    "#else\n"
    "    vDiffuse = DiffuseColor * color;\n"
    "#endif\n"
    "    vTexCoord = TexCoord;\n"
    "    vPositionWS = positionWS.xyz;\n"
    "    vNormalWS = normalWS;\n"
    "}\n";

// With per-vertex lighting vDiffuse arrives already lit; with per-pixel lighting it carries just
// the vertex colour and the alpha, and the light is multiplied in here. The colour is
// premultiplied, so the specular and fog colours are scaled by color.a before they join it: at
// alpha 0.5 a full white fog mixes toward 0.5. Fog comes last so that it covers the highlights
// too.
constexpr const char* FragmentSource =
    "in vec4 vDiffuse;\n"
    "in vec4 vSpecular;\n"
    "in vec2 vTexCoord;\n"
    "in vec3 vPositionWS;\n"
    "in vec3 vNormalWS;\n"
    "uniform sampler2D Texture;\n"
    "uniform vec3 FogColor;\n" KITMOOR_LIGHTS
    "out vec4 FragColor;\n"
    "void main() {\n"
    "    vec4 color = vDiffuse;\n"
    "#if TEXTURED\n"
    "    color = texture(Texture, vTexCoord) * color;\n"
    "#endif\n"
    "    vec3 specular = vSpecular.rgb;\n"
    "#if LIGHTING == 2\n"
    "    vec3 diffuse;\n"
    "    ComputeLights(normalize(EyePosition - vPositionWS), normalize(vNormalWS), diffuse, specular);\n"
    "    color.rgb *= diffuse;\n"
    "#endif\n"
    "#if SPECULAR\n"
    "    color.rgb += specular * color.a;\n"
    "#endif\n"
    "    color.rgb = mix(color.rgb, FogColor * color.a, vSpecular.a);\n"
    "    FragColor = color;\n"
    "}\n";

#undef KITMOOR_LIGHTS

// Row-major elements in memory order: GLSL reads them as the transpose, so matrix × column vector
// equals the framework's row vector × matrix.
void SetMatrix(int location, const Matrix& m) { glUniformMatrix4fv(location, 1, GL_FALSE, &m.M11); }

// A row of Matrix holds four floats, so the upper-left nine are picked out and packed. They keep
// the row order of SetMatrix, and GLSL reads them transposed in the same way.
void SetMatrix3(int location, const Matrix& m)
{
    const float values[9] = {m.M11, m.M12, m.M13, m.M21, m.M22, m.M23, m.M31, m.M32, m.M33};
    glUniformMatrix3fv(location, 1, GL_FALSE, values);
}

void SetVector3(int location, Vector3 v) { glUniform3f(location, v.X, v.Y, v.Z); }

// Where a combination of the switches stands among the variants.
constexpr int VariantIndex(int lighting, bool textured, bool specular)
{
    // Lighting 2 with texture and no specular gives 2 * 4 + 2 + 0 = 10. The largest index is 11,
    // one less than BasicEffectVariants, so a new switch or lighting mode has to change both.
    return lighting * 4 + (textured ? 2 : 0) + (specular ? 1 : 0);
}

// The programs' sources, one pair for each combination of the switches: built once, so the device
// keeps one program per pair for every effect.
struct Sources {
    std::string Vertex;
    std::string Fragment;
};

const Sources& SourcesFor(int index)
{
    // Filled on the first call and unchanged after that, so the references and the c_str pointers
    // taken from it stay valid while the program runs.
    static const std::array<Sources, BasicEffectVariants> sources = [] {
        std::array<Sources, BasicEffectVariants> all;
        for (int lighting = 0; lighting < 3; ++lighting)
            for (bool textured : {false, true})
                for (bool specular : {false, true}) {
                    // GLSL wants the version directive ahead of everything but comments and white
                    // space, and the switches have to be defined before the first #if that reads
                    // them.
                    const std::string head = "#version 330 core\n#define LIGHTING " + std::to_string(lighting) +
                                             "\n#define TEXTURED " + (textured ? "1" : "0") +
                                             "\n#define SPECULAR " + (specular ? "1" : "0") + "\n";
                    // Stored through the same function that OnApply uses for lookup, so the order
                    // of the loops does not matter.
                    all[static_cast<std::size_t>(VariantIndex(lighting, textured, specular))] = {
                        head + VertexSource, head + FragmentSource};
                }
        return all;
    }();
    return sources[static_cast<std::size_t>(index)];
}

} // namespace

// Uniform locations belong to one linked program, so each variant needs its own set. OnApply
// writes them all whichever variant is bound; GL gives location -1 for a uniform the program does
// not use and ignores writes to it.
struct BasicEffect::Locations {
    int World, WorldViewProj, WorldInverseTranspose, FogVector, VertexColorEnabled;
    int DiffuseColor, EmissiveColor, SpecularColor, SpecularPower, EyePosition;
    int LightDirection[3], LightDiffuse[3], LightSpecular[3];
    int FogColor;
};

struct BasicEffect::Variant {
    // Null until Use has set the variant up, and not owned.
    ShaderProgram* Program = nullptr;
    Locations At{};
};

// Locations and Variant are only declared in the header, so the table sits behind a pointer and is
// made here, where they are complete. make_unique value-initializes it, so every Program starts
// out null.
BasicEffect::BasicEffect(kitmoor::GraphicsDevice& device)
    : Effect(device), variants_(std::make_unique<std::array<Variant, BasicEffectVariants>>())
{
    // The plain program now, so a device that cannot build it fails here.
    Use(0);
}

// Leaves the chosen program bound on both paths, which the glUniform calls that follow rely on.
// The first use of an index fetches the program from the device and looks up its locations; later
// uses just bind it.
BasicEffect::Variant& BasicEffect::Use(int index)
{
    Variant& variant = (*variants_)[static_cast<std::size_t>(index)];
    kitmoor::GraphicsDevice& device = *device_;
    if (variant.Program != nullptr) {
        device.UseProgram(*variant.Program);
        return variant;
    }
    const Sources& sources = SourcesFor(index);
    ShaderProgram& p = device.SharedProgram(sources.Vertex.c_str(), sources.Fragment.c_str());
    Locations& l = variant.At;
    l.World = p.UniformLocation("World");
    l.WorldViewProj = p.UniformLocation("WorldViewProj");
    l.WorldInverseTranspose = p.UniformLocation("WorldInverseTranspose");
    l.FogVector = p.UniformLocation("FogVector");
    l.VertexColorEnabled = p.UniformLocation("VertexColorEnabled");
    l.DiffuseColor = p.UniformLocation("DiffuseColor");
    l.EmissiveColor = p.UniformLocation("EmissiveColor");
    l.SpecularColor = p.UniformLocation("SpecularColor");
    l.SpecularPower = p.UniformLocation("SpecularPower");
    l.EyePosition = p.UniformLocation("EyePosition");
    // Array uniforms are looked up one element at a time by name, such as LightDirection[2].
    for (int i = 0; i < 3; ++i) {
        const std::string element = "[" + std::to_string(i) + "]";
        l.LightDirection[i] = p.UniformLocation(("LightDirection" + element).c_str());
        l.LightDiffuse[i] = p.UniformLocation(("LightDiffuse" + element).c_str());
        l.LightSpecular[i] = p.UniformLocation(("LightSpecular" + element).c_str());
    }
    l.FogColor = p.UniformLocation("FogColor");
    // glUniform1i writes to the bound program, so binding comes first. The sampler is set once to
    // unit 0, the slot where OnApply puts the texture, and the program keeps that value.
    device.UseProgram(p);
    glUniform1i(p.UniformLocation("Texture"), 0);
    // Set last, so a variant whose setup throws still counts as not built and is tried again on
    // the next use.
    variant.Program = &p;
    return variant;
}

// Disposing has to happen here: once the base destructor runs, variants_ is gone and a virtual
// call no longer reaches this class's ReleaseGraphics.
BasicEffect::~BasicEffect() { Dispose(); }

// Drops the borrowed pointers along with their locations, so no variant goes on pointing at a
// program the device may have deleted.
void BasicEffect::ReleaseGraphics()
{
    // The programs belong to the device.
    variants_->fill({});
}

// Only sets public fields, which can still be adjusted before the next OnApply.
// PreferPerPixelLighting and the material keep their values.
void BasicEffect::EnableDefaultLighting()
{
    LightingEnabled = true;
    // The directions have unit length. The shader does not normalize them, so a longer vector
    // would also brighten the diffuse light.
    DirectionalLight0 = {true, {-0.5265408f, -0.5735765f, -0.6275069f}, {1.0f, 0.9607844f, 0.8078432f},
                         {1.0f, 0.9607844f, 0.8078432f}};
    // No specular colour, so this light adds no highlight.
    DirectionalLight1 = {true, {0.7198464f, 0.3420201f, 0.6040227f}, {0.9647059f, 0.7607844f, 0.4078432f},
                         Vector3::Zero};
    DirectionalLight2 = {true, {0.4545195f, -0.7660444f, 0.4545195f}, {0.3231373f, 0.3607844f, 0.3937255f},
                         {0.3231373f, 0.3607844f, 0.3937255f}};
    AmbientLightColor = {0.05333332f, 0.09882354f, 0.1819608f};
}

// Chooses the program first, then fills its uniforms, and last puts the texture in its slot.
void BasicEffect::OnApply()
{
    ThrowIfDisposed();
    kitmoor::GraphicsDevice& device = *device_;
    // PreferPerPixelLighting has no effect while LightingEnabled is false.
    const int lighting = !LightingEnabled ? 0 : PreferPerPixelLighting ? 2 : 1;
    const kitmoor::DirectionalLight* lights[3] = {&DirectionalLight0, &DirectionalLight1, &DirectionalLight2};
    // True only if a highlight can show: lighting is on, the material's specular colour is not
    // zero, and at least one enabled light has a specular colour. Otherwise the cheaper program
    // without the pow call gives the same picture.
    const bool specular = lighting != 0 && SpecularColor != Vector3::Zero &&
                          std::any_of(std::begin(lights), std::end(lights), [](const kitmoor::DirectionalLight* light) {
                              return light->Enabled && light->SpecularColor != Vector3::Zero;
                          });
    // Binds the program, so it has to come before every uniform write below.
    const Locations& l = Use(VariantIndex(lighting, TextureEnabled, specular)).At;

    // Kept apart from the projection because the fog vector below needs view-space depth.
    const Matrix worldView = World * View;
    SetMatrix(l.World, World);
    SetMatrix(l.WorldViewProj, worldView * Projection);
    // Keeps normals perpendicular to the surface under uneven scaling: a World that stretches x by
    // 2 scales a normal's x by 0.5. The shader normalizes the result. World has to be invertible
    // for this.
    SetMatrix3(l.WorldInverseTranspose, Matrix::Transpose(Matrix::Invert(World)));
    // View moves the eye to the origin, so the translation of its inverse is the eye's position in
    // the world.
    SetVector3(l.EyePosition, Matrix::Invert(View).Translation());

    // Alpha premultiplies every colour; with lighting the ambient term joins the emissive one.
    if (LightingEnabled) {
        const Vector3 diffuse = DiffuseColor * Alpha;
        glUniform4f(l.DiffuseColor, diffuse.X, diffuse.Y, diffuse.Z, Alpha);
        // With emissive 0.2, ambient 0.1, diffuse 0.8 and Alpha 0.5 this gives (0.2 + 0.08) * 0.5
        // = 0.14.
        SetVector3(l.EmissiveColor, (EmissiveColor + AmbientLightColor * DiffuseColor) * Alpha);
    } else {
        // The unlit programs never call ComputeLights, where the emissive uniform is read, so the
        // emissive colour is added to the diffuse one here.
        const Vector3 diffuse = (DiffuseColor + EmissiveColor) * Alpha;
        glUniform4f(l.DiffuseColor, diffuse.X, diffuse.Y, diffuse.Z, Alpha);
        SetVector3(l.EmissiveColor, Vector3::Zero);
    }
    // Sent without Alpha, as the fragment shader multiplies the highlight by the final alpha;
    // scaling here as well would apply it twice.
    SetVector3(l.SpecularColor, SpecularColor);
    glUniform1f(l.SpecularPower, SpecularPower);
    for (int i = 0; i < 3; ++i) {
        const kitmoor::DirectionalLight& light = *lights[i];
        SetVector3(l.LightDirection[i], light.Direction);
        // The shader loops over all three lights without an enabled flag, so a disabled one is
        // sent as black and adds nothing.
        SetVector3(l.LightDiffuse[i], light.Enabled ? light.DiffuseColor : Vector3::Zero);
        SetVector3(l.LightSpecular[i], light.Enabled ? light.SpecularColor : Vector3::Zero);
    }

    // Fog factor = dot(object position, FogVector) = (view depth - start) / (end - start).
    float fog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // With fog off the vector stays zero, which makes the factor 0 and leaves the colour
    // unchanged.
    if (FogEnabled) {
        if (FogStart == FogEnd) {
            // Equal start and end would divide by zero. This puts the whole factor on Position.w,
            // which is 1 for ordinary points, so everything is fully fogged.
            fog[3] = 1.0f;
        } else {
            // The view looks down negative z, hence the reversed signs. With start 10, end 30 and
            // a point 20 deep, view z is -20 and the factor is (-20 + 10) * (1 / -20) = 0.5. The
            // vertex shader clamps it to 0 to 1.
            const float scale = 1.0f / (FogStart - FogEnd);
            fog[0] = worldView.M13 * scale;
            fog[1] = worldView.M23 * scale;
            fog[2] = worldView.M33 * scale;
            fog[3] = (worldView.M43 + FogStart) * scale;
        }
    }
    glUniform4fv(l.FogVector, 1, fog);
    SetVector3(l.FogColor, FogColor);

    glUniform1i(l.VertexColorEnabled, VertexColorEnabled ? 1 : 0);
    // Without texturing the program does not sample, so whatever is in slot 0 is left there.
    if (TextureEnabled) device.Textures[0] = Texture;
}

} // namespace kitmoor
