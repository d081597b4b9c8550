#include "product/AppAdapterImpl.h"

bool AppAdapterImpl::getFactoryPresets (std::vector<kvb::Preset>&) const
{
    // The factory preset blobs are not embedded yet; there is nothing to append.
    return true;
}

std::shared_ptr<AppAdapterImpl> AppAdapterImpl::getSharedInstance()
{
    static cmn::WeakSingletonHolder<AppAdapterImpl> holder;
    return holder.getOrCreate();
}
