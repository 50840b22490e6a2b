<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="tall" tilewidth="8" tileheight="16" tilecount="2" columns="2">
 <image source="tall.png" width="16" height="16"/>
</tileset>
