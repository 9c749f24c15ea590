/*
 * Fetches the country names into g_countries, then calls `ready`. A failed fetch gives an empty
 * list but still marks the countries loaded.
 */
#include "radio/DirectoryAnswers.h"
#include "radio/DirectoryServers.h"

CountryList g_countries;

void LoadCountries(std::function<void()> ready)
{
    // The directory sorts them: most stations first.
    g_countries.names =
        ReadCountryNames(FetchFromRadioBrowser("/json/countries?hidebroken=true&order=stationcount&reverse=true"));
    g_countries.loaded = true;
    g_countries.loading = false;
    if (ready)
        ready();
}
