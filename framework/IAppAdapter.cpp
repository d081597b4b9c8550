#include "framework/IAppAdapter.h"

#include "product/AppAdapterImpl.h"

namespace cmn
{
IAppAdapter* IAppAdapter::getInstance()
{
    // Keeps the first adapter alive until static destruction, whatever other holders do.
    static const std::shared_ptr<AppAdapterImpl> instance = AppAdapterImpl::getSharedInstance();
    return instance.get();
}

} // namespace cmn
