/*
 * Turns the JSON parameters of wheels, cannons, tombstones, projectiles and cars into lists of
 * mesh parts. Each builder reads its numbers first, then makes one part per surface finish and
 * adds boxes, tubes, rings and free hexahedra to it, so shapes of equal finish share a part.
 * Cannons, projectiles and cars point towards -z with y up, and wheels turn about x. MakeCannon
 * and MakeCar also return the points where other things attach, derived from the same measurements
 * as the geometry.
 */
#include "content/tools/runtime/Models.h"

#include <cmath>

namespace kitmoor::content {

namespace {

// Both readers go through Need, so a missing parameter stops the build with an error naming it
// instead of yielding a default.
float F(const JsonNode& node, std::string_view name) { return Need(node, name).GetFloat(); }
Rgba C(const JsonNode& node, std::string_view name) { return ParseColor(Need(node, name).GetString()); }

MeshPart Finish(Rgba diffuse, float roughness, float metalness, bool lit = true)
{
    MeshPart part;
    part.Diffuse = diffuse;
    part.Roughness = roughness;
    part.Metalness = metalness;
    part.Lit = lit;
    return part;
}

} // namespace

std::vector<MeshPart> WheelModel(const JsonNode& wheel)
{
    const float tread = F(wheel, "tread");
    const float rim = F(wheel, "rimRadius");
    const int segments = Need(wheel, "segments").TryGetInt32().value();
    const int spokes = Need(wheel, "spokes").TryGetInt32().value();
    const float half = tread / 2.0f;
    // The hub ends short of the tyre's sides and looks recessed: a tread of 0.4 puts the tyre's
    // side at 0.2 and the hub's face at 0.16.
    const float face = tread * 0.4f;

    // The outer diameter is always 1, so a mount's y and z scale is the axle's wheel diameter.
    MeshPart tire = Finish(C(wheel, "tire"), 0.92f, 0.0f);
    // The tube stays open because the two rings below close its ends only from the rim outwards,
    // leaving room for the hub.
    Tube(tire, Axis::X, {}, -half, half, 0.5f, 0.5f, segments, {}, false);
    Ring(tire, Axis::X, {}, half, rim, 0.5f, segments, true);
    Ring(tire, Axis::X, {}, -half, rim, 0.5f, segments, false);

    MeshPart hub = Finish(C(wheel, "rim"), 0.25f, 0.85f);
    Tube(hub, Axis::X, {}, -face, face, rim, rim, segments, {}, false);
    Ring(hub, Axis::X, {}, face, 0.0f, rim, segments, true);
    Ring(hub, Axis::X, {}, -face, 0.0f, rim, segments, false);
    // The centre cap starts on the hub's face and stops just short of the tyre's side, at 0.49 of
    // the tread.
    Tube(hub, Axis::X, {}, face, half * 0.98f, 0.07f, 0.05f, 8);
    for (int i = 0; i < spokes; ++i) {
        const double angle = 6.283185307179586 * i / spokes;
        const Vector3 along(0.0f, static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)));
        // A quarter turn of the spoke's direction within the wheel's plane; the dot product of the
        // two is Y * Z - Z * Y = 0.
        const Vector3 across(0.0f, along.Z, -along.Y);
        const float width = 0.035f;
        // Each spoke starts at the cap's radius of 0.07 and narrows to 0.6 of its width just
        // inside the rim.
        const Vector3 a = along * 0.07f - across * width;
        const Vector3 b = along * (rim * 0.96f) - across * (width * 0.6f);
        const Vector3 c = along * (rim * 0.96f) + across * (width * 0.6f);
        const Vector3 d = along * 0.07f + across * width;
        const Vector3 low(face, 0.0f, 0.0f);
        const Vector3 high(face + 0.025f, 0.0f, 0.0f);
        // Here the two four-corner faces are the spoke's back and front along x, not bottom and
        // top; Hexahedron only needs both in the same order round the outline. Only the +x side
        // gets spokes.
        const Vector3 corners[8] = {a + low, b + low, c + low, d + low, a + high, b + high, c + high, d + high};
        hub.Hexahedron(corners);
    }
    return {tire, hub};
}

CannonModel MakeCannon(const JsonNode& cannon)
{
    const JsonNode& base = Need(cannon, "base");
    const float bx = base.At(0)->GetFloat();
    const float by = base.At(1)->GetFloat();
    const float bz = base.At(2)->GetFloat();
    const float length = F(cannon, "length");
    const float bore = F(cannon, "bore");
    const int barrels = Need(cannon, "barrels").TryGetInt32().value();

    MeshPart body = Finish(C(cannon, "paint"), 0.35f, 0.6f);
    // The base stands on y = 0 and is centred in x and z, so the model's origin is its mounting
    // point.
    body.Box({-bx / 2.0f, 0.0f, -bz / 2.0f}, {bx / 2.0f, by, bz / 2.0f});
    body.Box({-bx * 0.3f, by, -bz * 0.3f}, {bx * 0.3f, by * 1.35f, bz * 0.35f});
    MeshPart steel = Finish({0.22f, 0.23f, 0.25f, 1.0f}, 0.3f, 0.9f);
    // The flash leaves from the glowing ring at the barrels' end.
    MeshPart glow = Finish(C(cannon, "accent"), 1.0f, 0.0f, false);
    const float y = by * 0.75f;
    // The barrels begin 0.02 inside the base so that no gap shows. With a base depth of 0.4 and a
    // length of 0.6, start is -0.18 and tip is -0.78.
    const float start = -bz / 2.0f + 0.02f;
    const float tip = start - length;
    for (int i = 0; i < barrels; ++i) {
        // A single barrel sits in the middle; a pair sits at 1.7 bores to either side, which
        // leaves 0.9 bore between the glow rings of radius 1.25 bores.
        const float x = barrels == 1 ? 0.0f : (i == 0 ? -1.0f : 1.0f) * bore * 1.7f;
        Tube(steel, Axis::Z, {x, y, 0.0f}, start, tip + 0.012f, bore, bore, 12);
        Tube(glow, Axis::Z, {x, y, 0.0f}, tip + 0.012f, tip, bore * 1.25f, bore * 1.25f, 12);
    }
    // The muzzle keeps x = 0, so for a pair it lies midway between the barrels.
    return {{body, steel, glow}, Vector3(0.0f, y, tip)};
}

std::vector<MeshPart> TombstoneModel(const JsonNode& tombstone)
{
    const float h = F(tombstone, "height");
    const std::string& style = Need(tombstone, "style").GetString();
    MeshPart stone = Finish(C(tombstone, "stone"), 0.85f, 0.05f);
    MeshPart accent = Finish(C(tombstone, "accent"), 0.5f, 0.3f);
    // All styles share this plinth, and their upper shapes start at its top, y = 0.05.
    stone.Box({-0.16f, 0.0f, -0.09f}, {0.16f, 0.05f, 0.09f});
    if (style == "slab") {
        stone.Box({-0.1f, 0.05f, -0.035f}, {0.1f, h, 0.035f});
        const float top = h - 0.02f;
        // The round top has radius 0.1 around h - 0.02, so a slab rises 0.08 above the given
        // height: 0.4 gives 0.48.
        Tube(stone, Axis::Z, {0.0f, top, 0.0f}, -0.035f, 0.035f, 0.1f, 0.1f, 16);
        // The plate starts 0.001 inside the stone's face at -0.035 and stands 0.005 proud of it,
        // so the two surfaces never coincide.
        accent.Box({-0.06f, h * 0.45f, -0.04f}, {0.06f, h * 0.75f, -0.034f});
    } else if (style == "cross") {
        stone.Box({-0.03f, 0.05f, -0.03f}, {0.03f, h, 0.03f});
        stone.Box({-0.11f, h * 0.62f, -0.03f}, {0.11f, h * 0.78f, 0.03f});
        accent.Box({-0.035f, h * 0.64f, -0.036f}, {0.035f, h * 0.76f, -0.03f});
    } else {
        // Any style other than slab and cross ends up here as a tapering shaft with a pointed cap,
        // without an error.
        const float b = 0.065f;
        const float t = 0.035f;
        const float top = h - 0.06f;
        const Vector3 shaft[8] = {{-b, 0.05f, -b}, {b, 0.05f, -b}, {b, 0.05f, b}, {-b, 0.05f, b},
                                  {-t, top, -t},   {t, top, -t},   {t, top, t},   {-t, top, t}};
        stone.Hexahedron(shaft);
        // The point keeps a tiny flat top, because corners meeting in one spot would make
        // degenerate triangles and throw.
        const float p = 0.006f;
        const Vector3 cap[8] = {{-t, top, -t}, {t, top, -t}, {t, top, t}, {-t, top, t},
                                {-p, h, -p},   {p, h, -p},   {p, h, p},   {-p, h, p}};
        accent.Hexahedron(cap);
    }
    return {stone, accent};
}

std::vector<MeshPart> ProjectileModel(const JsonNode& projectile)
{
    const float length = F(projectile, "length");
    const float r = F(projectile, "radius");
    const int segments = Need(projectile, "segments").TryGetInt32().value();
    MeshPart shell = Finish(C(projectile, "paint"), 0.3f, 0.8f);
    Tube(shell, Axis::Z, {}, length / 2.0f, -length / 2.0f, r, r, segments, {}, false);
    MeshPart tip = Finish(C(projectile, "tip"), 0.4f, 0.4f);
    // The tip adds two radii to the given length: 0.3 with radius 0.05 spans z from 0.15 to -0.25.
    // Its end shrinks to 0.15 of the radius, not to 0, which Tube cannot build.
    Tube(tip, Axis::Z, {}, -length / 2.0f, -length / 2.0f - 2.0f * r, r, r * 0.15f, segments);
    MeshPart tail = Finish(C(projectile, "tip"), 1.0f, 0.0f, false);
    // This unlit disc closes the shell's open rear end.
    Ring(tail, Axis::Z, {}, length / 2.0f, 0.0f, r, segments, true);
    return {shell, tip, tail};
}

CarModel MakeCar(const JsonNode& car, const JsonNode& palette, const JsonNode& lights)
{
    const float length = F(car, "length");
    const float width = F(car, "width");
    const float belt = F(car, "belt");
    const float clearance = F(car, "clearance");
    const float nose = F(car, "nose");
    const JsonNode& cabin = Need(car, "cabin");
    const float front = -length / 2.0f; // cars face -z
    const float back = length / 2.0f;
    // The cabin's first two values are fractions of the car's length counted from the front. For a
    // length of 4, 0.3 and 0.75 give z = -0.8 and 1.0.
    const float cabinFront = front + cabin.At(0)->GetFloat() * length;
    const float cabinBack = front + cabin.At(1)->GetFloat() * length;
    const float cabinHeight = cabin.At(2)->GetFloat();
    const float inset = cabin.At(3)->GetFloat();
    const float roof = belt + cabinHeight;
    const float w = width / 2.0f;
    const float cabinSpan = cabinBack - cabinFront;

    MeshPart paint = Finish(C(palette, "paint"), 0.3f, 0.55f);
    const float bw = w * 0.92f;
    const float tw = w * 0.96f;
    // The top face slopes: it is lower by nose at the front and reaches the belt line at the back,
    // while the sides widen slightly upwards.
    const Vector3 hull[8] = {{-bw, clearance, front},     {bw, clearance, front},     {bw, clearance, back},
                             {-bw, clearance, back},      {-tw, belt - nose, front}, {tw, belt - nose, front},
                             {tw, belt, back},            {-tw, belt, back}};
    paint.Hexahedron(hull);
    // The roof is 0.04 narrower per side than the foot of the glass, so the side windows lean
    // inwards.
    const float rw = w - inset - 0.04f;
    const float roofFront = cabinFront + 0.28f * cabinSpan;
    const float roofBack = cabinBack - 0.1f * cabinSpan;
    paint.Box({-rw, roof, roofFront}, {rw, roof + 0.015f, roofBack});

    MeshPart glass = Finish(C(palette, "glass"), 0.08f, 0.7f);
    glass.Diffuse.A = 0.82f;
    const float gw = w - inset;
    const Vector3 greenhouse[8] = {{-gw, belt, cabinFront}, {gw, belt, cabinFront}, {gw, belt, cabinBack},
                                   {-gw, belt, cabinBack},  {-rw, roof, roofFront}, {rw, roof, roofFront},
                                   {rw, roof, roofBack},    {-rw, roof, roofBack}};
    glass.Hexahedron(greenhouse);

    MeshPart trim = Finish(C(palette, "trim"), 0.4f, 0.5f);
    trim.Box({-w * 0.95f, clearance, front - 0.015f}, {w * 0.95f, clearance + 0.05f, front + 0.03f});
    trim.Box({-w * 0.95f, clearance, back - 0.03f}, {w * 0.95f, clearance + 0.05f, back + 0.015f});
    const float spoiler = F(car, "spoiler");
    // Besides leaving the spoiler out, the test keeps posts of zero height from reaching Box,
    // which would throw on their flat sides.
    if (spoiler > 0.0f) {
        for (float side : {-1.0f, 1.0f})
            trim.Box({side * w * 0.3f - 0.012f, belt, back - 0.07f}, {side * w * 0.3f + 0.012f, belt + spoiler, back - 0.05f});
        trim.Box({-w * 0.9f, belt + spoiler, back - 0.1f}, {w * 0.9f, belt + spoiler + 0.018f, back - 0.01f});
    }
    // The value only switches the scoop on; its size follows from the car's length, width and
    // nose.
    if (F(car, "scoop") > 0.0f) {
        const float z0 = front + 0.12f * length;
        trim.Box({-w * 0.22f, belt - nose * 0.8f, z0}, {w * 0.22f, belt + 0.03f, z0 + 0.16f * length});
    }

    // Lamps glow without lighting, so the car's front and back read at a glance.
    MeshPart lamps = Finish({1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.0f, false);
    const Rgba head = C(lights, "head");
    const Rgba tail = C(lights, "tail");
    // The headlamps hang from the hull's lowered front edge, so a larger nose value moves them
    // down with it.
    const float lampTop = belt - nose - 0.012f;
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * w * 0.62f;
        // The part's diffuse stays white and the colour goes into the vertices, which lets head
        // and tail lamps share one part.
        lamps.Box({x - 0.05f, lampTop - 0.04f, front - 0.006f}, {x + 0.05f, lampTop, front + 0.02f}, head);
        lamps.Box({x - 0.05f, belt - 0.052f, back - 0.02f}, {x + 0.05f, belt - 0.012f, back + 0.006f}, tail);
    }

    // The seats seen through the glass: one box, always the last part.
    MeshPart interior = Finish(C(palette, "seat"), 0.8f, 0.05f);
    // At 0.55 of the cabin's height the side glass has leaned in by 0.022, so a margin of 0.03
    // keeps the seats clear of it.
    const float iw = gw - 0.03f;
    interior.Box({-iw, belt, cabinFront + 0.08f * cabinSpan}, {iw, belt + cabinHeight * 0.55f, cabinBack - 0.1f * cabinSpan});

    CarModel model;
    model.Parts = {paint, glass, trim, lamps, interior};
    model.Height = roof + 0.015f;
    // The mount is on top of the 0.015 thick roof panel, midway along it, not on the glass below.
    model.Weapon = {0.0f, roof + 0.015f, (roofFront + roofBack) / 2.0f};
    // This lies 0.01 above the rear trim bar and 0.005 behind it, so the attached effect starts
    // outside the body.
    model.Nitro = {0.0f, clearance + 0.06f, back + 0.02f};
    return model;
}

} // namespace kitmoor::content
