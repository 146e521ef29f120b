// Every public name of the package at once.
#pragma once

#include "rovid_uve/rovid_uve.hpp"
#include "rovid_uve/exceptions.hpp"
