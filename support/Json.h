#pragma once

// The JSON tree with its reader and writers.
#include "support/JsonNode.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
