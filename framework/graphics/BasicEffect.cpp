#include "framework/graphics/BasicEffect.h"

#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/graphics/Texture2D.h"

#include <epoxy/gl.h>

#include <string>

namespace kitmoor {

namespace {

// Shared by both stages: the framework's lighting of three directional lights. Diffuse is
// sum(N·-L × light diffuse) × material diffuse + emissive (ambient folded into emissive), specular is
// sum((N·H)^power × light specular) × material specular, with H = normalize(eye - L); a light behind
// the surface adds neither.
#define KITMOOR_LIGHTS                                                                                      \
    "uniform vec4 DiffuseColor;\n"                                                                          \
    "uniform vec3 EmissiveColor;\n"                                                                         \
    "uniform vec3 SpecularColor;\n"                                                                         \
    "uniform float SpecularPower;\n"                                                                        \
    "uniform vec3 EyePosition;\n"                                                                           \
    "uniform vec3 LightDirection[3];\n"                                                                     \
    "uniform vec3 LightDiffuse[3];\n"                                                                       \
    "uniform vec3 LightSpecular[3];\n"                                                                      \
    "uniform int Lighting;\n"                                                                               \
    "void ComputeLights(vec3 eye, vec3 normal, out vec3 diffuse, out vec3 specular) {\n"                    \
    "    vec3 diffuseSum = vec3(0.0);\n"                                                                    \
    "    vec3 specularSum = vec3(0.0);\n"                                                                   \
    "    for (int i = 0; i < 3; ++i) {\n"                                                                   \
    "        vec3 direction = LightDirection[i];\n"                                                         \
    "        float dotL = dot(-direction, normal);\n"                                                       \
    "        float dotH = dot(normalize(eye - direction), normal);\n"                                       \
    "        float lit = step(0.0, dotL);\n"                                                                \
    "        diffuseSum += lit * dotL * LightDiffuse[i];\n"                                                 \
    "        float base = max(dotH, 0.0) * lit;\n"                                                          \
    "        specularSum += (base > 0.0 ? pow(base, SpecularPower) : 0.0) * LightSpecular[i];\n"            \
    "    }\n"                                                                                               \
    "    diffuse = diffuseSum * DiffuseColor.rgb + EmissiveColor;\n"                                        \
    "    specular = specularSum * SpecularColor;\n"                                                         \
    "}\n"

constexpr const char* VertexSource =
    "#version 330 core\n"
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
    "    if (Lighting == 1) {\n"
    "        vec3 diffuse;\n"
    "        vec3 specular;\n"
    "        ComputeLights(normalize(EyePosition - positionWS.xyz), normalize(normalWS), diffuse, specular);\n"
    "        vDiffuse = vec4(diffuse, DiffuseColor.a) * color;\n"
    "        vSpecular.rgb = specular;\n"
    "    } else if (Lighting == 2) {\n"
    "        vDiffuse = vec4(1.0, 1.0, 1.0, DiffuseColor.a) * color;\n"
    "    } else {\n"
    "        vDiffuse = DiffuseColor * color;\n"
    "    }\n"
    "    vTexCoord = TexCoord;\n"
    "    vPositionWS = positionWS.xyz;\n"
    "    vNormalWS = normalWS;\n"
    "}\n";

constexpr const char* FragmentSource =
    "#version 330 core\n"
    "in vec4 vDiffuse;\n"
    "in vec4 vSpecular;\n"
    "in vec2 vTexCoord;\n"
    "in vec3 vPositionWS;\n"
    "in vec3 vNormalWS;\n"
    "uniform sampler2D Texture;\n"
    "uniform bool TextureEnabled;\n"
    "uniform vec3 FogColor;\n" KITMOOR_LIGHTS
    "out vec4 FragColor;\n"
    "void main() {\n"
    "    vec4 color = vDiffuse;\n"
    "    if (TextureEnabled) color = texture(Texture, vTexCoord) * color;\n"
    "    vec3 specular = vSpecular.rgb;\n"
    "    if (Lighting == 2) {\n"
    "        vec3 diffuse;\n"
    "        ComputeLights(normalize(EyePosition - vPositionWS), normalize(vNormalWS), diffuse, specular);\n"
    "        color.rgb *= diffuse;\n"
    "    }\n"
    "    color.rgb += specular * color.a;\n"
    "    color.rgb = mix(color.rgb, FogColor * color.a, vSpecular.a);\n"
    "    FragColor = color;\n"
    "}\n";

#undef KITMOOR_LIGHTS

// Row-major elements in memory order: GLSL reads them as the transpose, so matrix × column vector
// equals the framework's row vector × matrix.
void SetMatrix(int location, const Matrix& m) { glUniformMatrix4fv(location, 1, GL_FALSE, &m.M11); }

void SetMatrix3(int location, const Matrix& m)
{
    const float values[9] = {m.M11, m.M12, m.M13, m.M21, m.M22, m.M23, m.M31, m.M32, m.M33};
    glUniformMatrix3fv(location, 1, GL_FALSE, values);
}

void SetVector3(int location, Vector3 v) { glUniform3f(location, v.X, v.Y, v.Z); }

} // namespace

struct BasicEffect::Locations {
    int World, WorldViewProj, WorldInverseTranspose, FogVector, VertexColorEnabled;
    int DiffuseColor, EmissiveColor, SpecularColor, SpecularPower, EyePosition, Lighting;
    int LightDirection[3], LightDiffuse[3], LightSpecular[3];
    int TextureEnabled, FogColor;
};

BasicEffect::BasicEffect(kitmoor::GraphicsDevice& device)
    : Effect(device), locations_(std::make_unique<Locations>())
{
    program_ = &device.SharedProgram(VertexSource, FragmentSource);
    const ShaderProgram& p = *program_;
    Locations& l = *locations_;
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
    l.Lighting = p.UniformLocation("Lighting");
    for (int i = 0; i < 3; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        l.LightDirection[i] = p.UniformLocation(("LightDirection" + index).c_str());
        l.LightDiffuse[i] = p.UniformLocation(("LightDiffuse" + index).c_str());
        l.LightSpecular[i] = p.UniformLocation(("LightSpecular" + index).c_str());
    }
    l.TextureEnabled = p.UniformLocation("TextureEnabled");
    l.FogColor = p.UniformLocation("FogColor");
    device.UseProgram(*program_);
    glUniform1i(p.UniformLocation("Texture"), 0);
}

BasicEffect::~BasicEffect() { Dispose(); }

void BasicEffect::ReleaseGraphics()
{
    // The program belongs to the device.
    program_ = nullptr;
}

void BasicEffect::EnableDefaultLighting()
{
    LightingEnabled = true;
    DirectionalLight0 = {true, {-0.5265408f, -0.5735765f, -0.6275069f}, {1.0f, 0.9607844f, 0.8078432f},
                         {1.0f, 0.9607844f, 0.8078432f}};
    DirectionalLight1 = {true, {0.7198464f, 0.3420201f, 0.6040227f}, {0.9647059f, 0.7607844f, 0.4078432f},
                         Vector3::Zero};
    DirectionalLight2 = {true, {0.4545195f, -0.7660444f, 0.4545195f}, {0.3231373f, 0.3607844f, 0.3937255f},
                         {0.3231373f, 0.3607844f, 0.3937255f}};
    AmbientLightColor = {0.05333332f, 0.09882354f, 0.1819608f};
}

void BasicEffect::OnApply()
{
    ThrowIfDisposed();
    kitmoor::GraphicsDevice& device = *device_;
    device.UseProgram(*program_);
    const Locations& l = *locations_;

    const Matrix worldView = World * View;
    SetMatrix(l.World, World);
    SetMatrix(l.WorldViewProj, worldView * Projection);
    SetMatrix3(l.WorldInverseTranspose, Matrix::Transpose(Matrix::Invert(World)));
    SetVector3(l.EyePosition, Matrix::Invert(View).Translation());

    // Alpha premultiplies every colour; with lighting the ambient term joins the emissive one.
    if (LightingEnabled) {
        const Vector3 diffuse = DiffuseColor * Alpha;
        glUniform4f(l.DiffuseColor, diffuse.X, diffuse.Y, diffuse.Z, Alpha);
        SetVector3(l.EmissiveColor, (EmissiveColor + AmbientLightColor * DiffuseColor) * Alpha);
    } else {
        const Vector3 diffuse = (DiffuseColor + EmissiveColor) * Alpha;
        glUniform4f(l.DiffuseColor, diffuse.X, diffuse.Y, diffuse.Z, Alpha);
        SetVector3(l.EmissiveColor, Vector3::Zero);
    }
    SetVector3(l.SpecularColor, SpecularColor);
    glUniform1f(l.SpecularPower, SpecularPower);
    glUniform1i(l.Lighting, !LightingEnabled ? 0 : PreferPerPixelLighting ? 2 : 1);
    const kitmoor::DirectionalLight* lights[3] = {&DirectionalLight0, &DirectionalLight1, &DirectionalLight2};
    for (int i = 0; i < 3; ++i) {
        const kitmoor::DirectionalLight& light = *lights[i];
        SetVector3(l.LightDirection[i], light.Direction);
        SetVector3(l.LightDiffuse[i], light.Enabled ? light.DiffuseColor : Vector3::Zero);
        SetVector3(l.LightSpecular[i], light.Enabled ? light.SpecularColor : Vector3::Zero);
    }

    // Fog factor = dot(object position, FogVector) = (view depth - start) / (end - start).
    float fog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (FogEnabled) {
        if (FogStart == FogEnd) {
            fog[3] = 1.0f;
        } else {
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
    glUniform1i(l.TextureEnabled, TextureEnabled ? 1 : 0);
    if (TextureEnabled) device.Textures[0] = Texture;
}

} // namespace kitmoor
