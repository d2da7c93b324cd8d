/*
 * Draws one picture of the film stage: the map or the calibration arena first, then the visible
 * actors with their cars, shots and effects. A single pose, taken at the start, gives the view and
 * projection shared by them all. The driven actor's aim and shots come from the live camera and
 * arena, the others' from their takes sampled at Time. Cars are drawn from their views' vehicles,
 * so Step or Seek must have placed them before.
 */
#include "editor/film/CinemaSession.h"

#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/EffectsRenderer.h"
#include "shared/render/MapArtRenderer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Errors.h"

namespace kitmoor {

namespace {

constexpr float NearPlane = 0.03f;
constexpr float FarPlane = 300.0f;
constexpr float ProjectileRoll = 8.0f;

} // namespace

void CinemaSession::Draw(PrimitiveRenderer& primitives, float aspect)
{
    if (!Effects) throw InvalidOperationError("The film stage was built without a graphics device");
    const CinemaPose pose = Pose();
    const Matrix view = pose.View();
    const Matrix projection =
        Matrix::CreatePerspectiveFieldOfView(MathHelper::ToRadians(pose.Fov), aspect, NearPlane, FarPlane);
    const std::string mapId = Project.Map.value_or("practice");

    if (MapArt) {
        MapArt->Draw(view, projection);
    } else {
        primitives.CalibrationArena(Arena, view, projection, true);
    }
    primitives.Begin(view, projection, mapId);

    // The spin follows film time, so shots stand still while the film does: at Time 0.5 the roll
    // is 4.
    const float roll = static_cast<float>(Time) * ProjectileRoll;
    for (const CinemaActor& actor : Project.Actors) {
        if (!actor.Visible) continue;
        CinemaActorView& actorView = ViewOf(actor);
        if (!actorView.Renderer) continue;
        CatalogRenderer& renderer = *actorView.Renderer;
        const Vehicle& car = *actorView.Vehicle;
        // Without a frame the aim stays zero and no shots are drawn, but the car still is.
        const std::optional<CinemaFrame> frame = actor.Sample(Time);
        renderer.Begin(view, projection, mapId);

        const bool driven = Live() && actor.Id == ActiveId;
        float aimYaw = 0.0f;
        float aimPitch = 0.0f;
        if (driven) {
            aimYaw = Camera.AimYaw;
            aimPitch = Camera.AimPitch;
        } else if (frame) {
            aimYaw = (*frame->State)[CinemaState::AimYaw];
            aimPitch = (*frame->State)[CinemaState::AimPitch];
        }

        if (car.Disabled) {
            // The marker takes the ground's height, not the car's, so a car knocked out in the air
            // gets it on the ground.
            renderer.Tombstone({car.Position.X, car.GroundHeight, car.Position.Z}, car.Yaw, &primitives);
        } else {
            renderer.Car(car, aimYaw, primitives, aimPitch, true, actorView.Motion.BodyTransform);
        }

        if (driven) {
            // The arena also holds the other actors' replayed shots; without the owner test they
            // would be drawn here as well as from their own frames.
            for (const Shot& shot : Arena.Shots)
                if (shot.Owner == Arena.Player)
                    renderer.Draw("projectile", CatalogRenderer::ProjectileTransform(shot.Position, shot.Velocity, roll));
        } else if (frame) {
            for (const CinemaProjectile& shot : *frame->Shots)
                renderer.Draw("projectile", CatalogRenderer::ProjectileTransform(shot.Position, shot.Velocity, roll));
        }

        Effects->Draw(*actorView.Effects, view, projection);
    }
}

} // namespace kitmoor
