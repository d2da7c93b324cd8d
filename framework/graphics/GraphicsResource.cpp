/*
 * Ties a resource's registration to its lifetime: construction registers it with the device, and
 * Dispose or, failing that, the destructor unregisters it.
 */
#include "framework/graphics/GraphicsResource.h"

#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"

namespace kitmoor {

GraphicsResource::GraphicsResource(kitmoor::GraphicsDevice& device) : device_(&device) { device.Register(this); }

GraphicsResource::~GraphicsResource()
{
    // Derived classes have released their objects by now; only the registration is left.
    if (device_ != nullptr) device_->Unregister(this);
}

kitmoor::GraphicsDevice& GraphicsResource::GraphicsDevice() const
{
    if (device_ == nullptr) throw InvalidOperationError("The graphics device of this resource is gone.");
    return *device_;
}

void GraphicsResource::ThrowIfDisposed() const
{
    if (disposed_ || device_ == nullptr) throw InvalidOperationError("The graphics resource was disposed.");
}

void GraphicsResource::Dispose()
{
    if (disposed_) return;
    // Set before the release, so a nested Dispose call returns at once.
    disposed_ = true;
    if (device_ == nullptr) return;
    device_->MakeCurrent();
    device_->Unregister(this);
    ReleaseGraphics();
    // Cleared only after ReleaseGraphics, which may still need the device; the null then keeps the
    // destructor from unregistering a second time.
    device_ = nullptr;
}

} // namespace kitmoor
