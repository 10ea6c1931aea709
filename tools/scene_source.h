// The readable source of the shipped scene databases (the material library
// and the preview scene): one statement a line, '#' starts a comment, texts
// with blanks in double quotes, lists of numbers joined by commas.
//
//   date 2025-01-15                      Created and Changed of the materials
//   material CODE "category|sub-category|description"
//   layer                                a layer of the material, up to 8
//   pigment GENERATOR key=value ...      GENERATOR: a name of the generator
//                                        table, blanks and case ignored
//       colour=r,g,b  filter=f  cycle=rate[,start]  turbulence=a | x,y,z
//       iterations=n  size=s  scattering=s  scale=s | x,y,z  rotate=x,y,z
//   map position=r,g,b[,filter] ...      colour-map stops (more map lines add on)
//   anomaly GENERATOR magnitude=m frequency=f phase=turns scale=... rotate=...
//   finish ambient=a diffuse=d[,brilliance] specular=s[,tightness]
//       phong=p[,tightness] reflection=r refraction=r ior=i pitting=p metallic
//
//   settings width=w height=h camera=n ambient=a background=r,g,b
//       antialias=a noise=n ior=i fog=distance fogcolour=r,g,b optimize=bits
//       lights=i,j,...                   (none listed: every light)
//   camera "NAME" position=x,y,z target=x,y,z up=x,y,z focal=f magnification=m
//   light point|spot|infinite "NAME" colour=r,g,b position=x,y,z
//       target=x,y,z cone=degrees falloff=degrees smooth=n
//   sphere centre=x,y,z radius=r bands=n segments=n [material=CODE]
//   plane centre=x,y,z size=w,d [material=CODE]   (a horizontal square)
//   box lo=x,y,z hi=x,y,z [material=CODE]
//
// Scales give the size of one pattern cycle in object units; rotations are
// degrees about x, then y, then z. Objects become face meshes (type 230)
// placed by their object matrix, so that textures sit on them as in a
// project.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quillan/scene_instance.h"
#include "quillan/scene_records.h"

namespace quillan::scene {
class Database;
}

namespace quillan::data {

struct SourceLayer {
  PigmentRecord pigment;
  std::optional<ColourMapRecord> map;
  std::optional<TextureTransformRecord> pigmentTransform;
  std::optional<AnomalyRecord> anomaly;
  std::optional<TextureTransformRecord> anomalyTransform;
  FinishRecord finish;
};

struct SourceMaterial {
  std::string code, name;
  std::vector<SourceLayer> layers;
};

struct SourceObject {
  SceneInstance instance;
  std::string material;  // a code of this source; empty: none
};

struct SceneSource {
  double date = 0;  // days since 1899-12-30
  std::vector<SourceMaterial> materials;
  std::optional<RenderSettingsRecord> settings;
  std::vector<CameraRecord> cameras;
  std::vector<std::pair<std::string, LightRecord>> lights;
  std::vector<SourceObject> objects;
};

// None on the first mistake, with "file:line: what" in error.
std::optional<SceneSource> parseSceneSource(const std::string& text, const std::string& fileName, std::string& error);

// Adds everything to an empty database: materials first (header indices in
// source order), then lights, cameras, render settings 1 with the scene box
// of the objects, and the objects.
bool writeSceneSource(const SceneSource& source, scene::Database& db, std::string& error);

}  // namespace quillan::data
