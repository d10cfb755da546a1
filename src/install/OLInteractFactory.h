// COLInteractFactory: turns a runner specification ("Name" or
// "Name,argument") from Config.ini into a runner object by name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "install/OLInteract.h"

// Creator of one runner kind: (installer file, progress file, argument,
// callback) -> new runner owned by the caller, or null when it cannot be
// allocated.
using OLInteractCreator = std::unique_ptr<IOLInteract> (*)(const std::wstring& file,
                                                           const std::wstring& progressFile,
                                                           const std::wstring& argument,
                                                           const OLProgressCallback& fnProgress);

// Reached through Singleton<COLInteractFactory>; the map is filled by the
// constructor and only read afterwards, so CreateRunner may be called from
// any thread.
class COLInteractFactory {
public:
    COLInteractFactory();

    // Name := text before the first ',' (when that comma is not the first
    // character), argument := everything after it; otherwise the whole text
    // is the name. Null when the name (compared exactly) is not registered.
    std::unique_ptr<IOLInteract> CreateRunner(const std::wstring& spec, const std::wstring& progressFile,
                                              const std::wstring& file,
                                              const OLProgressCallback& fnProgress) const;

    // Splits a specification as CreateRunner does.
    static void SplitSpec(const std::wstring& spec, std::wstring& name, std::wstring& argument);

private:
    std::map<std::wstring, OLInteractCreator> m_mapCreator;
};

std::unique_ptr<IOLInteract> CreateConfigOLInteract(const std::wstring& file,
                                                    const std::wstring& progressFile,
                                                    const std::wstring& argument,
                                                    const OLProgressCallback& fnProgress);
std::unique_ptr<IOLInteract> CreateInnosetupOLInteract(const std::wstring& file,
                                                       const std::wstring& progressFile,
                                                       const std::wstring& argument,
                                                       const OLProgressCallback& fnProgress);
